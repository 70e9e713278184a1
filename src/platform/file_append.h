#pragma once

#include <QString>

namespace platform {

// Appends the whole of source to the end of target, which must exist. The
// kernel copies the bytes where it can, so large files do not pass through the
// process. False when a file cannot be opened or a write fails.
bool appendFileContents(const QString& source, const QString& target);

}  // namespace platform
