#pragma once

#include <QString>

namespace platform {

// The owner's records (the phone's calibration and IMEIs) are no business of the machine's
// other users: their folders are kept 0700, their files 0600. A folder of 0700 alone keeps
// whatever lies in it from the others, also files a chip library writes with its own mode.

// Creates the folder and its parents, and makes the folder itself private, also when an
// earlier version made it readable to all (as far as the system lets it: a folder of
// another owner keeps its mode); true when the folder exists afterwards.
bool makePrivateFolder(const QString& folder);

// Makes a file private, or a folder with everything below it (links are left alone and not
// followed); false when any of them could not be.
bool keepPrivate(const QString& path);

}  // namespace platform
