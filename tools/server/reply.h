#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/manual_reset_event.h"
#include "upgrade_server.h"

namespace upgrade_server {

// One answer of the server, before the faults of its request are applied.
struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string text;                           // the body, unless `file` is set
    std::optional<std::filesystem::path> file;  // the body: `length` bytes from `first`
    std::uint64_t first = 0;
    std::uint64_t length = 0;

    static Reply plain(std::string text);
    static Reply html(std::string text);
    static Reply errorPage(int status);
};

// Puts the reply into the response with the faults of its request applied. A file body is
// read in chunks while it is sent, so its size does not matter.
void sendReply(httplib::Response& response, Reply reply, const Faults& faults, platform::ManualResetEvent& stop);

}  // namespace upgrade_server
