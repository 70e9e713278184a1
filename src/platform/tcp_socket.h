#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// An IPv4 TCP socket as the operating system numbers it. 0 is a valid number.
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

using Deadline = std::chrono::steady_clock::time_point;
using Ipv4Address = std::array<std::uint8_t, 4>;

// A new stream socket, not inherited by started programs; kNoSocket on failure.
SocketHandle openTcpSocket();

// The socket is gone afterwards even when closing reports a failure (false).
bool closeSocket(SocketHandle socket);

// The host's first IPv4 address.
std::optional<Ipv4Address> resolveIpv4(const char* host);

// Connects, giving up at the deadline: a server whose accept queue is full or a firewall
// that drops the request would otherwise hold the caller for minutes.
bool connectBefore(SocketHandle socket, const Ipv4Address& address, std::uint16_t port,
                   Deadline deadline);

// True once something can be read (or the peer closed) before the deadline.
bool readableBefore(SocketHandle socket, Deadline deadline);

// One send; a peer that went away gives an error, never a signal. -1 on failure.
std::ptrdiff_t sendOnce(SocketHandle socket, const char* data, std::size_t count);

// One receive: the bytes read, 0 when the peer closed, -1 on failure.
std::ptrdiff_t receiveOnce(SocketHandle socket, char* buffer, std::size_t capacity);

// How long one receive (receiving) or one send may block.
bool setIoTimeout(SocketHandle socket, std::chrono::milliseconds timeout, bool receiving);

}  // namespace platform
