#pragma once

#include <chrono>
#include <cstdint>

#include "platform/tcp_socket.h"

// A minimal blocking HTTP/1.1 GET client for the short questions put to the servers. It reads
// the response header up to its blank line and leaves the rest to the caller as raw bytes.
// One object serves one request. Failures are written to SocketErrorCode and the log file;
// nothing here throws.
class CHttpSocket {
  public:
    CHttpSocket();
    virtual ~CHttpSocket();

    CHttpSocket(const CHttpSocket&) = delete;
    CHttpSocket& operator=(const CHttpSocket&) = delete;

    // 1 when an IPv4 stream socket was created; 0 when connected already or on failure (1002).
    int OpenSocket();

    // Resolves the host and connects to it: 1 on success; 0 without a host, when the name
    // does not resolve (1003) or the connection fails or is not made before the connect
    // deadline (1004).
    int Connect(const char* host, std::int32_t port);

    // How long a connect may take (10 s unless set): a server whose accept queue is full,
    // or a firewall that drops the request, must not hold the caller for minutes.
    void SetConnectDeadline(std::chrono::milliseconds deadline) { connectDeadline = deadline; }

    // Builds the GET request into requestHeader and sends nothing. cookie, referer and accept
    // may be null (= not given); a Range line is written only for firstByte > 0. A request that
    // would not fit the 1024-byte buffer is refused: the result is empty and length is 0.
    const char* BuildRequest(const char* host, const char* path, std::int32_t& length,
                             const char* cookie, const char* referer, std::int32_t firstByte,
                             std::int32_t lastByte, std::int32_t reserved, const char* accept);

    // Sends the built request (or `data`; length 0 = its text length) with one send call, then
    // reads the response header. 0 when not connected or when the send fails (1005).
    int SendRequest(const char* data = nullptr, std::int32_t length = 0);

    // Reads the response header once, byte by byte, up to CR LF CR LF, 1024 bytes, the
    // peer closing, or the header deadline passing; later calls return what was read.
    const char* ReadResponseHeader(std::int32_t& length);

    // True once the server sent something or closed the connection after the request: not
    // when it stayed silent until the header deadline or the receive failed.
    bool Answered() const { return answered; }

    // How long a server may take to send its whole header (10 s unless set): one that
    // accepts the connection and never answers must not hold the caller for good.
    void SetHeaderDeadline(std::chrono::milliseconds deadline) { headerDeadline = deadline; }

    // One receive call; on 0 or less the socket is closed. 0 when not connected.
    std::int32_t Receive(char* buffer, std::int32_t capacity);

    // 1 when closed or nothing to close; 0 when closing fails (1006).
    int Close();

    // Direction 0 sets the receive timeout, any other value the send timeout.
    int SetTimeout(std::int32_t milliseconds, std::int32_t direction);

  private:
    char requestHeader[1024];
    char responseHeader[1024];
    std::int32_t port;
    char ipText[256];
    std::int32_t connected;
    platform::SocketHandle socketHandle;
    std::int32_t headerRead;
    std::int32_t headerLength;
    std::chrono::milliseconds headerDeadline{10000};
    std::chrono::milliseconds connectDeadline{10000};
    bool answered = false;
};
