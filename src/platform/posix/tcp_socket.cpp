/*
 * Wraps the socket calls for an IPv4 TCP client with steady-clock deadlines. resolveIpv4 turns a
 * host name into four address bytes, connectBefore connects within a deadline, and readableBefore
 * waits for data. sendOnce and receiveOnce make a single call each, retrying only on EINTR.
 * readyBefore is the shared poll loop: it recomputes the time left before each poll, so an
 * interrupting signal does not lengthen the wait.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Waits until the socket is ready for events (POLLIN: something to read; POLLOUT: a
// connect has ended, one way or the other) or the deadline has passed.
bool readyBefore(SocketHandle socket, short events, Deadline deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A deadline that has already passed returns false without polling, even when data is
        // waiting.
        if (left.count() <= 0) return false;
        pollfd waiting{socket, events, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        // On EINTR the loop polls again with the remaining time recomputed; a timeout or any other
        // error gives false.
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace

SocketHandle openTcpSocket() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return socket < 0 ? kNoSocket : socket;
}

// Linux releases the descriptor even when close fails.
bool closeSocket(SocketHandle socket) { return ::close(socket) == 0; }

std::optional<Ipv4Address> resolveIpv4(const char* host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    Ipv4Address address;
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // Only the first result is used; its four bytes are already in network order, which is what
    // connectBefore copies back.
    std::memcpy(address.data(), &ipv4->sin_addr.s_addr, address.size());
    ::freeaddrinfo(found);
    return address;
}

bool connectBefore(SocketHandle socket, const Ipv4Address& address, std::uint16_t port,
                   Deadline deadline) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    std::memcpy(&peer.sin_addr.s_addr, address.data(), address.size());
    const int flags = ::fcntl(socket, F_GETFL);
    // The socket is made non-blocking so that connect returns at once and the wait can be bounded
    // by the deadline.
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    if (!connected && errno == EINPROGRESS && readyBefore(socket, POLLOUT, deadline)) {
        int error = 0;
        socklen_t size = sizeof error;
        // Readiness for writing only says the connect has ended; SO_ERROR tells whether it
        // succeeded.
        connected = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    // The earlier flags are restored even after a failed connect, so later sends and receives
    // block again. A failed restore counts as a failed connect.
    return ::fcntl(socket, F_SETFL, flags) == 0 && connected;
}

bool readableBefore(SocketHandle socket, Deadline deadline) {
    return readyBefore(socket, POLLIN, deadline);
}

std::ptrdiff_t sendOnce(SocketHandle socket, const char* data, std::size_t count) {
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE
        // ending the process.
        sent = ::send(socket, data, count, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

std::ptrdiff_t receiveOnce(SocketHandle socket, char* buffer, std::size_t capacity) {
    ssize_t got;
    do {
        got = ::recv(socket, buffer, capacity, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool setIoTimeout(SocketHandle socket, std::chrono::milliseconds timeout, bool receiving) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // Example: 1500 ms gives tv_sec 1 and tv_usec 500000.
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    const int option = receiving ? SO_RCVTIMEO : SO_SNDTIMEO;
    return ::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value) == 0;
}

}  // namespace platform
