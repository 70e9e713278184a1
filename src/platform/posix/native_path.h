#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace platform {

// A path as the system takes it.
inline QByteArray native(const QString& path) { return QFile::encodeName(path); }

}  // namespace platform
