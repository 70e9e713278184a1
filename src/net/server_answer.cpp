/*
 * Decodes each answer from its first byte: a missing body gives kNoAnswer, an empty one kUnknown,
 * and the known letters or digits their result codes.
 */
#include "server_answer.h"

namespace net::answer {
namespace {

// An empty body has no first byte: an answer of no known kind.
char firstByte(const QByteArray& body) { return body.isEmpty() ? '\0' : body.at(0); }

}  // namespace

int toolAnswer(const std::optional<QByteArray>& body) {
    if (!body) return kNoAnswer;
    if (body->isEmpty()) return kUnknown;
    // Any first byte passes as its distance from '0': "9" gives 9, while 'a' gives 49, which
    // matches no named code.
    return firstByte(*body) - '0';
}

bool meansNoNewerTool(int code) { return code == kNothingNewer || code == kServerPage; }

VersionList versionListAnswer(const std::optional<QByteArray>& body) {
    if (!body) return {};
    switch (firstByte(*body)) {
        case '<':
            return {kServerPage, {}};
        case 'e':
            return {kError, {}};
        case 'n':
            return {kNothingNewer, {}};
        case 'l':
            return {kFollows, body->mid(1)};
        default:
            return {kUnknown, {}};
    }
}

PackageAddress packageAddressAnswer(const std::optional<QByteArray>& body) {
    if (!body) return {};
    const char first = firstByte(*body);
    if (first == '1' || first == '2' || first == '3' || first == '5') return {first - '0', {}};
    if (first != 'h') return {kUnknown, {}};
    // The whole body, 'h' included, is kept as the address, read as Latin-1.
    return {kFollows, QString::fromLatin1(*body)};
}

}  // namespace net::answer
