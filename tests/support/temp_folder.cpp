/*
 * TempFolder wraps a QTemporaryDir under the system temporary folder; write makes any missing
 * parent folders first. Both read and write fail quietly, with nothing written or empty bytes.
 * CurrentFolder restores the saved path when it is destroyed.
 */
#include "temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempFolder::TempFolder() : dir_(QDir::tempPath() + QStringLiteral("/kestrup-test-XXXXXX")) {}

void TempFolder::write(const QString& relative, const QByteArray& bytes) const {
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) out.write(bytes);
}

QByteArray TempFolder::read(const QString& relative) const {
    QFile in(file(relative));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

CurrentFolder::CurrentFolder(const QString& folder) : previous_(QDir::currentPath()) {
    QDir::setCurrent(folder);
}

CurrentFolder::~CurrentFolder() { QDir::setCurrent(previous_); }
