#pragma once

#include <optional>
#include <string>

namespace upgrade_server {

// The first line of a request as the client sent it. The target is everything between the
// first and the last blank, so that blanks, "#" and a second "?" sent unencoded stay in it;
// the HTTP parser splits the line at every blank and cuts the target at "#".
struct RequestLine {
    std::string method;
    std::string target;
    std::string version;

    // The same line with those bytes of the target percent-encoded, so that the parser takes
    // it and finds the same path and query.
    std::string forParser() const;
};

// The request line at the start of a request header (ended by CR LF); none without one.
std::optional<RequestLine> requestLineOf(const std::string& header);

}  // namespace upgrade_server
