#pragma once

#include <QString>

namespace net {

// Where one of the servers is reached.
struct ServerAddress {
    QString host;
    int port = 80;

    bool operator==(const ServerAddress&) const = default;
};

enum class ServerRole { List, Upgrade, Log };

// The bundled kestrup-server's default address, which every setting falls back to.
ServerAddress defaultServerAddress();

// "host" or "host:port" (port 80 when none). Empty text, an empty host or a port that is not
// a number from 1 to 65535 give the default address.
ServerAddress parseServerAddress(const QString& text);

// The address of a server from section [SERVER] of Kestrup.ini in the program folder
// (keys List, Upgrade and Log).
ServerAddress serverAddress(ServerRole role);

// The same from another settings file, for code that runs outside the program's own folder
// (the log upload library reads Kestrup.ini in its caller's current folder).
ServerAddress serverAddress(ServerRole role, const QString& settingsFile);

}  // namespace net
