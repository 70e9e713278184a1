#pragma once

#include <QString>
#include <optional>
#include <vector>

// The bus: a folder (PHONESIM_BUS) with one file per plugged phone, named
// after its port number and holding the phone folder's path.
namespace phonesim {

struct PluggedPhone {
    int port;
    QString folder;
};

QString busFolder();
std::vector<PluggedPhone> pluggedPhones();
std::optional<QString> phoneOnPort(int port);
std::optional<int> portOfPhone(const QString& phoneFolder);

// Plugs the phone on port (the lowest free port from 3 when port is 0);
// the port used, or nothing when the port is taken by another phone.
std::optional<int> plugPhone(const QString& phoneFolder, int port);
void unplugPhone(const QString& phoneFolder);

}  // namespace phonesim
