#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The upgrade server's answers, decoded from their first byte into the result codes the
// pages have always kept. One place reads them, for the tool question, the version
// list and the package address alike.
namespace net::answer {

inline constexpr int kNoAnswer = -2;     // the question failed: no connection, no answer in time
inline constexpr int kUnknown = 0;       // an answer of no known kind
inline constexpr int kError = 1;         // the list server's "e"
inline constexpr int kNothingNewer = 3;  // the list server's "n"; "3" to the tool question
inline constexpr int kServerPage = 5;    // a page ("<") instead of a list; "5" to the tool question
inline constexpr int kFollows = 9;       // a newer tool, a version list, a package address

// The tool question's answer: its first byte as a digit; "9" a newer tool, "3" or "5" none.
int toolAnswer(const std::optional<QByteArray>& body);
bool meansNoNewerTool(int code);

struct VersionList {
    int code = kNoAnswer;
    QByteArray versions;  // with kFollows: what follows the "l"
};
VersionList versionListAnswer(const std::optional<QByteArray>& body);

struct PackageAddress {
    int code = kNoAnswer;
    QString address;  // with kFollows: the whole answer, an "http://" address
};
// "1", "2", "3" and "5" are the server's own refusals; "h" begins the address.
PackageAddress packageAddressAnswer(const std::optional<QByteArray>& body);

}  // namespace net::answer
