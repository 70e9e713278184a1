/*
 * Splits a request line at its first and last blank, and rebuilds it with the target's problem
 * bytes percent-encoded for the HTTP parser.
 */
#include "request_line.h"

namespace upgrade_server {

std::optional<RequestLine> requestLineOf(const std::string& header) {
    const std::size_t end = header.find("\r\n");
    if (end == std::string::npos) return std::nullopt;
    const std::string line = header.substr(0, end);
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    // One blank or none gives no three parts; for example, "GET /x" has first == last.
    if (first == std::string::npos || first == last) return std::nullopt;
    return RequestLine{line.substr(0, first), line.substr(first + 1, last - first - 1),
                       line.substr(last + 1)};
}

std::string RequestLine::forParser() const {
    std::string escaped;
    bool inQuery = false;
    for (const char c : target) {
        if (c == ' ') {
            escaped += "%20";
        } else if (c == '#') {
            escaped += "%23";
        } else if (c == '?' && inQuery) {
            escaped += "%3F";
        } else {
            inQuery = inQuery || c == '?';
            escaped += c;
        }
    }
    return method + ' ' + escaped + ' ' + version + "\r\n";
}

}  // namespace upgrade_server
