#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

// A file the tool left for itself is taken back only while it is still its own: a
// regular file of the effective user, never one reached through a link.
enum class Found { Nothing, OwnFile, Foreign };

struct FoundFile {
    Found what = Found::Nothing;
    qint64 size = 0;  // of an own file
};

// What sits at path, looked at without following a link.
FoundFile findOwnFile(const QString& path);

// At most maxBytes of path, opened without following a link, when it is an own file;
// nothing otherwise.
std::optional<QByteArray> readOwnFile(const QString& path, qint64 maxBytes);

}  // namespace platform
