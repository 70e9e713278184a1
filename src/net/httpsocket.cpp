#include "net/httpsocket.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/unitly.h"

using platform::kNoSocket;

CHttpSocket::CHttpSocket()
    : requestHeader{},
      responseHeader{},
      port(80),
      ipText{},
      connected(0),
      socketHandle(kNoSocket),
      headerRead(0),
      headerLength(-1) {}

CHttpSocket::~CHttpSocket() { Close(); }

int CHttpSocket::OpenSocket() {
    if (connected) return 0;
    // A socket left by an earlier call that never connected is not leaked.
    if (socketHandle != kNoSocket) platform::closeSocket(socketHandle);
    socketHandle = platform::openTcpSocket();
    if (socketHandle == kNoSocket) {
        ReportSocketError(1002);
        return 0;
    }
    return 1;
}

int CHttpSocket::Connect(const char* host, std::int32_t newPort) {
    if (!host) return 0;
    if (connected) Close();
    port = newPort;

    const std::optional<platform::Ipv4Address> address = platform::resolveIpv4(host);
    if (!address) {
        ReportSocketError(1003);
        return 0;
    }
    const platform::Ipv4Address& bytes = *address;
    std::snprintf(ipText, sizeof ipText, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);

    if (!platform::connectBefore(socketHandle, bytes, static_cast<std::uint16_t>(port),
                                 std::chrono::steady_clock::now() + connectDeadline)) {
        ReportSocketError(1004);
        return 0;
    }
    connected = 1;
    return 1;
}

const char* CHttpSocket::BuildRequest(const char* host, const char* path, std::int32_t& length,
                                      const char* cookie, const char* referer,
                                      std::int32_t firstByte, std::int32_t lastByte,
                                      std::int32_t /*reserved*/, const char* accept) {
    std::string request;
    request.append("GET ").append(path ? path : "").append(" HTTP/1.1\r\n");
    request.append("Host:").append(host ? host : "").append("\r\n");
    if (referer) request.append("Referer:").append(referer).append("\r\n");
    request.append("Accept:").append(accept ? accept : "*/*").append("\r\n");
    request.append("User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n");
    request.append("Connection:Keep-Alive\r\n");
    if (cookie) request.append("Set Cookie:0").append(cookie).append("\r\n");
    if (firstByte > 0) {
        request.append("Range: bytes=").append(std::to_string(firstByte)).append("-");
        if (lastByte > firstByte) request.append(std::to_string(lastByte));
        request.append("\r\n");
    }
    request.append("\r\n");

    std::memset(requestHeader, 0, sizeof requestHeader);
    // The text and its terminating zero must fit; a longer request is refused, not cut,
    // so that no half request ever reaches a server.
    if (request.size() >= sizeof requestHeader) {
        length = 0;
        return requestHeader;
    }
    std::memcpy(requestHeader, request.data(), request.size());
    length = static_cast<std::int32_t>(request.size());
    return requestHeader;
}

int CHttpSocket::SendRequest(const char* data, std::int32_t length) {
    if (!connected) return 0;
    if (!data) data = requestHeader;
    // The length of what is sent, never of another buffer.
    const std::size_t count =
        length > 0 ? static_cast<std::size_t>(length)
                   : ::strnlen(data, data == requestHeader ? sizeof requestHeader : SIZE_MAX);
    // An empty request (one refused by BuildRequest) would leave us waiting for an answer
    // to nothing.
    if (count == 0) {
        ReportSocketError(1005);
        return 0;
    }
    if (platform::sendOnce(socketHandle, data, count) < 0) {
        ReportSocketError(1005);
        return 0;
    }
    std::int32_t headerBytes = 0;
    ReadResponseHeader(headerBytes);
    return 1;
}

const char* CHttpSocket::ReadResponseHeader(std::int32_t& length) {
    if (!headerRead) {
        std::int32_t stored = 0;
        const auto deadline = std::chrono::steady_clock::now() + headerDeadline;
        while (stored < static_cast<std::int32_t>(sizeof responseHeader)) {
            // A silent server ends the header as a closing one does, but has not answered.
            if (!platform::readableBefore(socketHandle, deadline)) break;
            const std::ptrdiff_t got =
                platform::receiveOnce(socketHandle, responseHeader + stored, 1);
            if (got < 0) break;
            // A peer that closes ends the header too: it has answered.
            answered = true;
            if (got == 0) break;
            ++stored;
            if (stored >= 4 && std::memcmp(responseHeader + stored - 4, "\r\n\r\n", 4) == 0) break;
        }
        headerLength = stored;
        headerRead = 1;
    }
    length = headerLength;
    return responseHeader;
}

std::int32_t CHttpSocket::Receive(char* buffer, std::int32_t capacity) {
    if (!connected) return 0;
    const std::ptrdiff_t got = platform::receiveOnce(
        socketHandle, buffer, static_cast<std::size_t>(capacity > 0 ? capacity : 0));
    if (got <= 0) Close();
    return static_cast<std::int32_t>(got);
}

int CHttpSocket::Close() {
    if (socketHandle != kNoSocket && !platform::closeSocket(socketHandle)) {
        // The descriptor is released even when closing fails; keeping it would let a later
        // Close hit whatever reuses that number.
        socketHandle = kNoSocket;
        ReportSocketError(1006);
        return 0;
    }
    socketHandle = kNoSocket;
    connected = 0;
    return 1;
}

int CHttpSocket::SetTimeout(std::int32_t milliseconds, std::int32_t direction) {
    return platform::setIoTimeout(socketHandle, std::chrono::milliseconds(milliseconds),
                                  direction == 0)
               ? 1
               : 0;
}
