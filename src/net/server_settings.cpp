#include "net/server_settings.h"

#include "platform/ini_file.h"
#include "platform/program_folder.h"

namespace net {

namespace {

QString keyOf(ServerRole role) {
    switch (role) {
        case ServerRole::List:
            return QStringLiteral("List");
        case ServerRole::Upgrade:
            return QStringLiteral("Upgrade");
        case ServerRole::Log:
            return QStringLiteral("Log");
    }
    return {};
}

}  // namespace

ServerAddress defaultServerAddress() { return {QStringLiteral("127.0.0.1"), 8790}; }

ServerAddress parseServerAddress(const QString& text) {
    const QString value = text.trimmed();
    // The last colon splits host from port, so "srv:8080" gives host "srv" and port 8080, while
    // "srv:" or "srv:x" has no number and falls back to the default.
    const qsizetype colon = value.lastIndexOf(u':');
    ServerAddress address{value, 80};
    if (colon >= 0) {
        bool isNumber = false;
        const int port = value.mid(colon + 1).toInt(&isNumber);
        if (!isNumber || port < 1 || port > 65535) return defaultServerAddress();
        address = {value.left(colon), port};
    }
    if (address.host.isEmpty()) return defaultServerAddress();
    return address;
}

ServerAddress serverAddress(ServerRole role) {
    return serverAddress(role, platform::programFolder() + QStringLiteral("Kestrup.ini"));
}

ServerAddress serverAddress(ServerRole role, const QString& settingsFile) {
    const platform::IniFile ini(settingsFile);
    return parseServerAddress(ini.readString(QStringLiteral("SERVER"), keyOf(role)));
}

}  // namespace net
