#include "server_query.h"

#include "net/httpsocket.h"

namespace net {

std::optional<QByteArray> askServer(const ServerAddress& server, const QString& pathAndQuery,
                                    std::chrono::milliseconds headerDeadline) {
    const QByteArray host = server.host.toUtf8();
    const QByteArray path = pathAndQuery.toUtf8();
    CHttpSocket socket;
    socket.SetHeaderDeadline(headerDeadline);
    std::int32_t length = 0;
    socket.BuildRequest(host.constData(), path.constData(), length, nullptr, nullptr, 0, 0, 0,
                        nullptr);
    bool failed = !socket.OpenSocket();
    failed = !socket.Connect(host.constData(), server.port) || failed;
    failed = !socket.SendRequest(nullptr, 0) || failed;
    failed = !socket.SetTimeout(30, 0) || failed;
    char body[1024] = {};
    const std::int32_t received = socket.Receive(body, sizeof body);
    socket.Close();
    if (failed || received <= 0) return std::nullopt;
    return QByteArray(body, received);
}

QString serverUrl(const ServerAddress& server, const QString& path) {
    const QString port = server.port == 80 ? QString() : QStringLiteral(":%1").arg(server.port);
    return QStringLiteral("http://") + server.host + port + path;
}

}  // namespace net
