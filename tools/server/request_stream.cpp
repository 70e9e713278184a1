/*
 * An httplib::Stream over one socket that first reads the request header into pending_, so the
 * header can be recorded and its request line swapped. read then serves pending_ before touching
 * the socket. Every wait polls in steps of kStopCheck until the timeout passes or the stop event
 * is set. write can hold the response header back when the handler called joinHeaderToBody, and
 * send it together with the next write. sendHeld sends out a header that no body followed.
 */
#include "request_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace upgrade_server {

namespace {

// readHeader stops once this many bytes are pending without an end; with 4096-byte reads, the
// header may go past the limit by less than one read.
constexpr std::size_t kHeaderLimit = 64 * 1024;
// poll never blocks longer than this, so a set stop event is noticed within about this time.
constexpr std::chrono::milliseconds kStopCheck{100};

// Set by the handler of the request the thread is serving; taken by the header's write.
thread_local bool headerJoinsBody = false;

// IPv4 only. The text buffer starts zeroed, so a failed conversion yields an empty string.
void addressOf(const sockaddr_in& address, std::string& ip, int& port) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(address.sin_port);
}

}  // namespace

RequestStream::RequestStream(int socket, std::chrono::milliseconds timeout, const platform::ManualResetEvent& stop)
    : socket_(socket), timeout_(timeout), stop_(stop) {
    // The flag is thread-local and worker threads are reused, so it is cleared here to keep a flag
    // left by an earlier connection from holding this connection's header.
    headerJoinsBody = false;
}

void RequestStream::joinHeaderToBody() { headerJoinsBody = true; }

// Returns true as soon as the socket is ready, and false on timeout, on stop, or on a poll error
// other than EINTR. The deadline is fixed on entry, so retries do not extend it.
bool RequestStream::waitFor(short events) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (!stop_.isSet()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{socket_, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kStopCheck).count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

bool RequestStream::readHeader(std::string& header) {
    char chunk[4096];
    while (pending_.size() < kHeaderLimit) {
        if (!waitFor(POLLIN)) break;
        const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // The search starts 3 bytes before the new data, so a "\r\n\r\n" split across two reads is
        // still found.
        const std::size_t searchFrom = pending_.size() < 3 ? 0 : pending_.size() - 3;
        pending_.append(chunk, static_cast<std::size_t>(got));
        const std::size_t end = pending_.find("\r\n\r\n", searchFrom);
        if (end != std::string::npos) {
            // Bytes after the blank line stay in pending_ and reach the parser through read.
            header = pending_.substr(0, end + 4);
            return true;
        }
    }
    // On failure the caller gets every byte that arrived, so it can record them.
    header = pending_;
    return false;
}

void RequestStream::replaceRequestLine(const std::string& line) {
    const std::size_t end = pending_.find("\r\n");
    // This runs before the parser reads anything, so pendingPos_ is still 0 and the new line is
    // replayed from the start. Without a CR LF, nothing changes.
    if (end != std::string::npos) pending_.replace(0, end + 2, line);
}

bool RequestStream::is_readable() const { return pendingPos_ < pending_.size() || waitFor(POLLIN); }

bool RequestStream::is_writable() const { return waitFor(POLLOUT); }

ssize_t RequestStream::read(char* ptr, size_t size) {
    // pending_ is drained first, possibly over several calls, before any recv.
    if (pendingPos_ < pending_.size()) {
        const std::size_t count = std::min(size, pending_.size() - pendingPos_);
        std::memcpy(ptr, pending_.data() + pendingPos_, count);
        pendingPos_ += count;
        return static_cast<ssize_t>(count);
    }
    if (!waitFor(POLLIN)) return -1;
    ssize_t got;
    do {
        got = ::recv(socket_, ptr, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

ssize_t RequestStream::write(const char* ptr, size_t size) {
    // The first write after the flag is taken as the header: it is held back and reported as fully
    // written.
    if (std::exchange(headerJoinsBody, false)) {
        held_.assign(ptr, size);
        return static_cast<ssize_t>(size);
    }
    if (!held_.empty()) {
        held_.append(ptr, size);
        const std::string both = std::exchange(held_, std::string());
        // The next write goes out together with the held header through sendWhole, but only the
        // caller's own size is reported as written.
        return sendWhole(both.data(), both.size()) ? static_cast<ssize_t>(size) : -1;
    }
    if (!waitFor(POLLOUT)) return -1;
    ssize_t sent;
    do {
        // A client that went away must not kill the server with SIGPIPE.
        sent = ::send(socket_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// Loops until every byte is out, because one send may take only part of them. Returns false on
// timeout, on stop, or on a send error.
bool RequestStream::sendWhole(const char* ptr, size_t size) {
    while (size > 0) {
        if (!waitFor(POLLOUT)) return false;
        const ssize_t sent = ::send(socket_, ptr, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        ptr += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

void RequestStream::sendHeld() {
    if (!held_.empty()) sendWhole(held_.data(), held_.size());
    held_.clear();
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressOf(address, ip, port);
    }
}

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressOf(address, ip, port);
    }
}

socket_t RequestStream::socket() const { return socket_; }

}  // namespace upgrade_server
