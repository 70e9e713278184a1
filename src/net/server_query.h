#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

#include "net/server_settings.h"
#include "platform/failure.h"

namespace net {

// A server's reply to one question: the bytes it sent, or why none came.
struct ServerReply {
    std::optional<QByteArray> body;
    std::optional<platform::Failure> failure;  // set exactly when there is no body
};

// One short question to a server, in the socket client's fixed order: build
// the request, open, connect, send (which reads the header), a 30 ms receive
// time-out for the body, one receive of at most 1024 bytes, close. Every step
// runs even after an earlier one failed. The bytes of that one receive, or
// the first step that failed (the socket client also logs its error codes).
ServerReply askServer(const ServerAddress& server, const QString& pathAndQuery,
                      std::chrono::milliseconds headerDeadline);

// A whole document (a release-notes page): the body of a 200 answer, read up
// to its Content-Length or, without one, until the server closes; at most
// maxBytes, all within the deadline (connect, header and body together);
// nothing on any failure.
std::optional<QByteArray> fetchDocument(const ServerAddress& server, const QString& pathAndQuery,
                                        std::chrono::milliseconds deadline,
                                        qsizetype maxBytes = 1 << 20);

// "http://" + host + (":" + port unless it is 80) + path.
QString serverUrl(const ServerAddress& server, const QString& path);

}  // namespace net
