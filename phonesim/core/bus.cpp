/*
 * Keeps the bus as plain files, with no state held in memory: each plugged phone is one file in
 * the bus folder, named after its port number and holding the phone folder's absolute path. Every
 * lookup rescans that folder through pluggedPhones. plugPhone and unplugPhone create and remove
 * those files.
 */
#include "bus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace phonesim {
namespace {

// Automatic plugging searches ports 3 to 255. An explicit port may be any from 1 to 255.
constexpr int kFirstPort = 3;
constexpr int kLastPort = 255;

// Both sides of a comparison are made absolute, so a relative and an absolute spelling of one
// folder match.
QString canonical(const QString& folder) { return QFileInfo(folder).absoluteFilePath(); }

QString portFile(int port) { return busFolder() + QString::number(port); }

}  // namespace

QString busFolder() {
    QString folder = qEnvironmentVariable("PHONESIM_BUS");
    if (folder.isEmpty()) folder = QDir::tempPath() + QStringLiteral("/phonesim-bus");
    // The trailing slash lets portFile append the number directly, as in "/tmp/phonesim-bus/" +
    // "5".
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

std::vector<PluggedPhone> pluggedPhones() {
    std::vector<PluggedPhone> phones;
    const QDir bus(busFolder());
    // These entries are skipped rather than removed: names that are not numbers, files that cannot
    // be opened, and paths to folders without phone.ini.
    for (const QString& name : bus.entryList(QDir::Files, QDir::Name)) {
        bool isNumber = false;
        const int port = name.toInt(&isNumber);
        if (!isNumber) continue;
        QFile file(bus.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString folder = QString::fromUtf8(file.readAll()).trimmed();
        if (QFileInfo(folder + QStringLiteral("/phone.ini")).exists())
            phones.push_back({port, folder});
    }
    std::sort(phones.begin(), phones.end(),
              [](const PluggedPhone& a, const PluggedPhone& b) { return a.port < b.port; });
    return phones;
}

std::optional<QString> phoneOnPort(int port) {
    for (const PluggedPhone& phone : pluggedPhones())
        if (phone.port == port) return phone.folder;
    return std::nullopt;
}

std::optional<int> portOfPhone(const QString& phoneFolder) {
    const QString wanted = canonical(phoneFolder);
    for (const PluggedPhone& phone : pluggedPhones())
        if (canonical(phone.folder) == wanted) return phone.port;
    return std::nullopt;
}

std::optional<int> plugPhone(const QString& phoneFolder, int port) {
    if (const auto current = portOfPhone(phoneFolder)) {
        if (port == 0 || port == *current) return current;
        // The phone is unplugged before the new port is checked, so a failure below leaves it on
        // no port.
        unplugPhone(phoneFolder);
    }
    if (port == 0) {
        // When all of 3 to 255 are taken, the loop stops at 256, which the range check rejects.
        for (port = kFirstPort; port <= kLastPort && phoneOnPort(port); ++port) {
        }
    }
    if (port < 1 || port > kLastPort || phoneOnPort(port)) return std::nullopt;
    QDir().mkpath(busFolder());
    QFile file(portFile(port));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
    // The path is stored in absolute form because portOfPhone matches folders that way.
    file.write(canonical(phoneFolder).toUtf8() + '\n');
    return port;
}

void unplugPhone(const QString& phoneFolder) {
    if (const auto port = portOfPhone(phoneFolder)) QFile::remove(portFile(*port));
}

}  // namespace phonesim
