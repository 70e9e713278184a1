#pragma once

#include <QString>

#include "platform/failure.h"

namespace platform {

// Done when a file can be made in the folder (made first, with its parents, when missing);
// otherwise the folder and the system's reason: a folder the owner may not write, a disk
// mounted read-only. A full disk is no such failure: that is the room check's to say.
Status checkWritableFolder(const QString& folder);

}  // namespace platform
