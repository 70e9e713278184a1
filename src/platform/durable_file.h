#pragma once

#include <QString>

namespace platform {

// What a power cut must not take: a file's bytes are on the disk only once the file is
// synced, a new, renamed or removed name only once its folder is.

// Syncs a file's bytes, or a folder's names.
bool syncFile(const QString& path);
bool syncFolder(const QString& path);

// Copies a file with its permissions and syncs the copy; false unless the copy is whole
// and on the disk. The target's folder must exist.
bool copyFileSynced(const QString& source, const QString& target);

// A second name for a file (a hard link): the file stays where it is, and both names
// hold it. False when alias exists.
bool linkFile(const QString& existing, const QString& alias);

}  // namespace platform
