#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

#include "platform/manual_reset_event.h"

namespace upgrade_server {

// The server's side of one connection. It reads the request header itself first, so that the
// exact bytes the client sent can be recorded, then replays them to the HTTP parser.
class RequestStream : public httplib::Stream {
  public:
    // Each wait for the peer ends after `timeout`, or sooner once `stop` is raised.
    RequestStream(int socket, std::chrono::milliseconds timeout, const platform::ManualResetEvent& stop);

    // Reads until the blank line that ends the request header. Returns false when the peer
    // closes, the timeout passes or the header grows beyond its limit first; `header` then
    // holds whatever arrived.
    bool readHeader(std::string& header);

    // Replays `line` (ended by CR LF) to the parser in place of the request line read.
    void replaceRequestLine(const std::string& line);

    // Called on the connection's thread while its request is handled: the response header
    // goes out in one piece with the body written right after it, as a server sends a
    // small page. Sent apart, a busy machine could hold the body back for longer than a
    // client that gives the body 30 ms after the header waits.
    static void joinHeaderToBody();

    // Sends a header still held, for a response whose body never came.
    void sendHeld();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override;

  private:
    bool waitFor(short events) const;
    bool sendWhole(const char* ptr, size_t size);

    int socket_;
    std::chrono::milliseconds timeout_;
    const platform::ManualResetEvent& stop_;
    std::string pending_;
    std::size_t pendingPos_ = 0;
    std::string held_;
};

}  // namespace upgrade_server
