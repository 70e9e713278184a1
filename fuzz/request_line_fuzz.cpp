// Any request header: the line handed to the HTTP parser has three fields, no fragment and one
// query, and differs from the line sent only by the escapes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "request_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string header(reinterpret_cast<const char*>(data), size);
    const auto line = upgrade_server::requestLineOf(header);
    if (!line) return 0;
    if (line->method.find(' ') != std::string::npos) std::abort();
    if (line->version.find(' ') != std::string::npos) std::abort();

    const std::string parsed = line->forParser();
    const std::string target = parsed.substr(
        line->method.size() + 1, parsed.size() - line->method.size() - line->version.size() - 4);
    if (target.find_first_of(" #") != std::string::npos) std::abort();
    if (target.find('?') != target.rfind('?')) std::abort();

    const auto count = [&](char c) {
        return static_cast<std::size_t>(std::count(line->target.begin(), line->target.end(), c));
    };
    const std::size_t questions = count('?');
    const std::size_t escapes = count(' ') + count('#') + (questions > 0 ? questions - 1 : 0);
    if (target.size() != line->target.size() + 2 * escapes) std::abort();
    return 0;
}
