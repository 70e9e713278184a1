#include "program_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {
namespace {

QString withSlash(QString folder) {
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

}  // namespace

QString programFolder() {
    const QString home = qEnvironmentVariable("KESTRUP_HOME");
    if (!home.isEmpty()) return withSlash(QDir(home).absolutePath());
    return executableFolder();
}

QString packageFolder() { return programFolder() + kPackageFolderName; }

bool enterProgramFolder() {
    const QString folder = programFolder();
    // A relative KESTRUP_HOME would name another folder once we stand in it;
    // the programs this one starts get the pinned name too.
    if (!qEnvironmentVariableIsEmpty("KESTRUP_HOME")) qputenv("KESTRUP_HOME", folder.toUtf8());
    return QDir::setCurrent(folder);
}

QString desktopFolder() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty()) desktop = QDir::homePath() + QStringLiteral("/Desktop");
    return withSlash(desktop);
}

}  // namespace platform
