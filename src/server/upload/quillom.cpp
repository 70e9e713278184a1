#include "server/upload/quillom.h"

#include <chrono>
#include <string>

#include "common/unitly.h"
#include "net/httpsocket.h"
#include "net/server_settings.h"
#include "platform/clock.h"
#include "server/upload/addlog_path.h"
#include "server/upload/record_file.h"

namespace {

// A request is at most 1024 bytes, so a longer word could never be sent whole.
constexpr std::size_t kWordLimit = 1024;
constexpr std::chrono::milliseconds kAnswerDeadline{10000};
// "The server is not ready" in the log.
constexpr std::int32_t kNoAnswer = 1007;

}  // namespace

std::int32_t Quillom(const char* recordName, const char* model) {
    const auto record = quillom::existingRecord(recordName);
    if (!record) return -1;
    const std::string path = quillom::addlogPath(recordName, model ? model : "",
                                                 quillom::firstWord(*record, kWordLimit));

    // The caller runs in the tool's folder but is not the tool: its current folder holds the
    // settings.
    const net::ServerAddress server =
        net::serverAddress(net::ServerRole::Log, QStringLiteral("Kestrup.ini"));
    const std::string host = server.host.toStdString();
    const std::string hostField =
        server.port == 80 ? host : host + ':' + std::to_string(server.port);

    CHttpSocket socket;
    const platform::Clock clock;
    socket.SetConnectDeadline(clock.scaled(kAnswerDeadline));
    socket.SetHeaderDeadline(clock.scaled(kAnswerDeadline));
    std::int32_t length = 0;
    socket.BuildRequest(hostField.c_str(), path.c_str(), length, nullptr, nullptr, 0, 0, 0,
                        nullptr);
    // A request refused as too long is not worth a connection.
    if (length == 0) return -2;
    if (!socket.OpenSocket() || !socket.Connect(host.c_str(), server.port) ||
        !socket.SendRequest()) {
        return -2;
    }
    // A record counts as sent only once the server has answered or closed.
    if (!socket.Answered()) {
        ReportSocketError(kNoAnswer);
        return -2;
    }
    return 0;
}
