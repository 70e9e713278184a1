#pragma once

#include <QString>

#include "platform/failure.h"

namespace platform {

// What a power cut must not take: a file's bytes are on the disk only once the file is
// synced, a new, renamed or removed name only once its folder is.

// Syncs a file's bytes, or a folder's names.
bool syncFile(const QString& path);
bool syncFolder(const QString& path);

// Copies a file with its permissions and syncs the copy; a failure unless the copy is whole
// and on the disk. The target's folder must exist.
Status copyFileSynced(const QString& source, const QString& target);

// Keeps the file's bytes under a second name, alias (which must not exist), while the file
// stays where it is: a hard link where the disk has them; where it has none (exFAT, FAT:
// link(2) refused with EPERM, ENOTSUP or EXDEV), a synced copy renamed in, so that alias is
// whole or absent at every moment. The folder of alias must exist and still be synced.
Status keepSecondName(const QString& existing, const QString& alias);

}  // namespace platform
