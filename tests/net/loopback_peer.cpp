#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Binds port 0 so the system picks a free port, then reads the port back with getsockname. The
// backlog of 1 is the queue FullQueueListener overfills. Returns the listening descriptor, or -1
// with port left untouched when any step fails.
int listenOnFreePort(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Closes the socket only if it was created, so a failed bind, listen or getsockname does
        // not leak it.
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// Serves only connection 0, after which the thread ends, so received() can join it.
LoopbackPeer::LoopbackPeer(std::string reply, AfterReply after)
    : answer_([reply = std::move(reply)](int, const std::string&) { return reply; }),
      after_(after) {
    listener_ = listenOnFreePort(port_);
    thread_ = std::thread([this] { serveOne(0); });
}

LoopbackPeer::LoopbackPeer(Answer answer, AfterReply after)
    : answer_(std::move(answer)), after_(after) {
    listener_ = listenOnFreePort(port_);
    // Serves connection after connection until accept fails, which the destructor's shutdown
    // brings about.
    thread_ = std::thread([this] {
        for (int n = 0; serveOne(n); ++n) {
        }
    });
}

LoopbackPeer::~LoopbackPeer() {
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);  // ends a pending accept
    // The thread must end before the descriptor is closed, since serveOne still calls accept on
    // listener_.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

// Returns false only when accept fails, which ends the serving loop. A client that closes early
// still counts as served.
bool LoopbackPeer::serveOne(int n) {
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) return false;
    std::string request;
    char chunk[4096];
    // Stops at the blank line that ends the header, or when the client closes or fails (recv <=
    // 0). No further read waits for a body.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    // An empty answer sends nothing before the close, so the client sees a dropped connection.
    const std::string reply = answer_(n, request);
    if (after_ == AfterReply::Trickle) {
        // For example, a 100-byte header block with a 17-byte body sends 100 bytes at once, then
        // 17 single bytes 50 ms apart, stopping as soon as a send fails.
        const std::size_t body = reply.find("\r\n\r\n") + 4;
        // MSG_NOSIGNAL turns a send to a closed client into an error return instead of a SIGPIPE
        // in the test process.
        bool open = ::send(connection, reply.data(), body, MSG_NOSIGNAL) > 0;
        for (std::size_t at = body; open && at < reply.size(); ++at) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            open = ::send(connection, reply.data() + at, 1, MSG_NOSIGNAL) > 0;
        }
    } else if (!reply.empty()) {
        ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    // KeepOpen drains the connection until the client closes it or it fails, so the client decides
    // when it ends.
    if (after_ == AfterReply::KeepOpen)
        while (::recv(connection, chunk, sizeof chunk, 0) > 0) {
        }
    ::close(connection);
    // Holds the latest request. It is written on the serving thread and read by received() only
    // after a join.
    received_ = request;
    return true;
}

// Joins first, so it blocks until the one-reply peer has served its connection. The
// many-connection peer's thread ends only when accept fails.
std::string LoopbackPeer::received() {
    if (thread_.joinable()) thread_.join();
    return received_;
}

FullQueueListener::FullQueueListener() {
    listener_ = listenOnFreePort(port_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    // More than the queue holds: the last ones stay half open.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so connects beyond the full queue return at once instead of waiting for a
        // handshake that never comes.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(fd);
    }
    ::usleep(100000);
}

FullQueueListener::~FullQueueListener() {
    for (const int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

SilentListener::SilentListener() { listener_ = listenOnFreePort(port_); }

SilentListener::~SilentListener() {
    if (listener_ >= 0) ::close(listener_);
}

// A port that was free a moment ago and now has no listener, or 0 when no listener could be made.
int closedLoopbackPort() {
    int port = 0;
    const int fd = listenOnFreePort(port);
    if (fd >= 0) ::close(fd);
    return port;
}
