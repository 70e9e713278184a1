#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace upgrade_server {

// Ways the server can be told to misbehave, so that clients can be tested against the
// failures they meet in the field. The default value misbehaves in no way.
struct Faults {
    std::chrono::milliseconds delayBeforeBody{0};     // after the header, before the first byte
    std::optional<std::uint64_t> dropAfterBodyBytes;  // close the connection after this much body
    bool ignoreRange = false;  // answer 200 with the whole file whatever Range asks for
    bool wrongRange = false;   // answer 206 with the asked length, but starting at byte 0
    int htmlErrorStatus = 0;   // e.g. 404 or 500: an HTML error page instead of the answer
    std::size_t oversizedHeaderBytes = 0;       // pad the response header with this many bytes
    std::uint64_t rateLimitBytesPerSecond = 0;  // per connection; 0 = as fast as possible
    std::uint64_t notesBytesPerSecond = 0;      // the release notes alone; 0 = as fast as possible
    // Serve a file gzip-coded (Content-Encoding: gzip), as a server that compresses whatever it
    // sends: sizes, ranges and lengths count the coded bytes; the validators stay the file's.
    bool gzipBody = false;
    std::chrono::milliseconds dripInterval{0};  // send a body one byte at a time, this far apart
    int forRequests = -1;  // how many coming requests misbehave; -1 = all of them
};

// The reference upgrade server: answers the firmware, tool and log questions from a catalog
// folder (layout in docs/server.md) and serves its files with byte ranges. It runs in a
// background thread; every connection carries one request and is then closed.
class UpgradeServer {
  public:
    explicit UpgradeServer(std::filesystem::path catalogFolder);
    ~UpgradeServer();

    UpgradeServer(const UpgradeServer&) = delete;
    UpgradeServer& operator=(const UpgradeServer&) = delete;

    // Listens on host:port (port 0 = any free port) and serves in a background thread.
    // False when the address cannot be bound.
    bool start(const std::string& host = "127.0.0.1", int port = 0);
    void stop();

    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"

    void setFaults(const Faults& faults);
    void clearFaults() { setFaults(Faults{}); }

    // Where addlog.asp appends its records, one query text per line; default
    // <catalog>/addlog.txt.
    void setAddlogFile(std::filesystem::path file);
    std::filesystem::path addlogFile() const;

    // Also appends the raw bytes of every request to this file (for the command line).
    void setRequestLogFile(std::filesystem::path file);

    // The bytes of each request header received so far, exactly as sent, in arrival order.
    std::vector<std::string> requests() const;
    void clearRequests();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace upgrade_server
