/*
 * Puts short GET questions to a server through CHttpSocket. askServer waits for the header and
 * takes what one receive returns as the answer, reporting the first step that failed.
 * fetchDocument accepts only a 200 response and reads its body up to the announced length, or
 * until the server closes, within one deadline and a size limit. serverUrl renders the address
 * used in failure messages.
 */
#include "server_query.h"

#include <QList>
#include <algorithm>

#include "net/httpsocket.h"

namespace net {
namespace {

// A plain GET: no cookie, referer, range or accept text.
void buildRequest(CHttpSocket& socket, const QByteArray& host, const QString& pathAndQuery,
                  std::chrono::milliseconds headerDeadline) {
    const QByteArray path = pathAndQuery.toUtf8();
    socket.SetHeaderDeadline(headerDeadline);
    // The connect is bounded by the same span as the header wait.
    socket.SetConnectDeadline(headerDeadline);
    std::int32_t length = 0;
    socket.BuildRequest(host.constData(), path.constData(), length, nullptr, nullptr, 0, 0, 0,
                        nullptr);
}

// The body length the header announces; nothing when it announces none.
std::optional<qsizetype> announcedLength(const QByteArray& header) {
    // Lines are split at LF; the CR left at each end is removed by trimmed, and the name is
    // matched in any case.
    for (const QByteArray& line : header.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length") continue;
        bool valid = false;
        const qsizetype length = line.mid(colon + 1).trimmed().toLongLong(&valid);
        // The first valid field wins: "Content-Length: 42\r" gives 42, while "Content-Length: abc"
        // is skipped and the search goes on.
        if (valid && length >= 0) return length;
    }
    return std::nullopt;
}

// The request asks to keep the connection, so a body of announced length ends
// with its last byte, not with a close that may never come; one without a
// length ends when the server closes. Nothing when the body stops short, the
// deadline passes (a server sending a byte at a time meets it too) or the body
// grows past maxBytes.
std::optional<QByteArray> readBody(CHttpSocket& socket, std::optional<qsizetype> length,
                                   qsizetype maxBytes,
                                   std::chrono::steady_clock::time_point deadline) {
    // An announced length above the limit is refused before any byte is read.
    if (length && *length > maxBytes) return std::nullopt;
    QByteArray body;
    char chunk[4096];
    while (!length || body.size() < *length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // The receive timeout is what remains of the deadline, 2500 ms when 2.5 s are left, so no
        // single receive outlasts it.
        socket.SetTimeout(static_cast<std::int32_t>(left.count()), 0);
        const qsizetype wanted =
            length ? std::min<qsizetype>(sizeof chunk, *length - body.size()) : sizeof chunk;
        const std::int32_t got = socket.Receive(chunk, static_cast<std::int32_t>(wanted));
        // Receive closes the socket on 0 or less; a close ends a body without a length, but one
        // with a length has stopped short.
        if (got == 0 && !length) return body;
        if (got <= 0) return std::nullopt;
        body.append(chunk, got);
        if (body.size() > maxBytes) return std::nullopt;
    }
    return body;
}

}  // namespace

ServerReply askServer(const ServerAddress& server, const QString& pathAndQuery,
                      std::chrono::milliseconds headerDeadline) {
    const QByteArray host = server.host.toUtf8();
    CHttpSocket socket;
    buildRequest(socket, host, pathAndQuery, headerDeadline);
    std::optional<QString> firstProblem;
    // Only the first failure is kept, yet every later step still runs after a failed one.
    const auto check = [&firstProblem](bool done, const QString& problem) {
        if (!done && !firstProblem) firstProblem = problem;
    };
    check(socket.OpenSocket(), QStringLiteral("no socket could be made"));
    check(socket.Connect(host.constData(), server.port), QStringLiteral("no connection"));
    check(socket.SendRequest(nullptr, 0), QStringLiteral("the question could not be sent"));
    // SendRequest has already read the header; this tells a silent server from one that answered
    // or closed.
    check(socket.Answered(), QStringLiteral("no answer within %1 ms").arg(headerDeadline.count()));
    // After the header, the body's first bytes must arrive within 30 ms.
    check(socket.SetTimeout(30, 0), QStringLiteral("the receive time-out could not be set"));
    char body[1024] = {};
    // One receive: an answer that arrives in pieces or exceeds 1024 bytes is cut to what this call
    // returns.
    const std::int32_t received = socket.Receive(body, sizeof body);
    check(received > 0, QStringLiteral("an answer without a body"));
    socket.Close();
    if (firstProblem)
        return {std::nullopt, platform::Failure(QStringLiteral("ask"),
                                                serverUrl(server, pathAndQuery), *firstProblem)};
    return {QByteArray(body, received), std::nullopt};
}

std::optional<QByteArray> fetchDocument(const ServerAddress& server, const QString& pathAndQuery,
                                        std::chrono::milliseconds deadline, qsizetype maxBytes) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    const QByteArray host = server.host.toUtf8();
    CHttpSocket socket;
    buildRequest(socket, host, pathAndQuery, deadline);
    if (!socket.OpenSocket() || !socket.Connect(host.constData(), server.port) ||
        !socket.SendRequest(nullptr, 0))
        return std::nullopt;
    std::int32_t headerLength = 0;
    const char* headerText = socket.ReadResponseHeader(headerLength);
    const QByteArray header(headerText, headerLength);
    // Only a response beginning exactly "HTTP/1.1 200" or "HTTP/1.0 200" is read; redirects and
    // every other status give nothing.
    if (!header.startsWith("HTTP/1.1 200") && !header.startsWith("HTTP/1.0 200"))
        return std::nullopt;
    return readBody(socket, announcedLength(header), maxBytes, until);
}

QString serverUrl(const ServerAddress& server, const QString& path) {
    const QString port = server.port == 80 ? QString() : QStringLiteral(":%1").arg(server.port);
    return QStringLiteral("http://") + server.host + port + path;
}

}  // namespace net
