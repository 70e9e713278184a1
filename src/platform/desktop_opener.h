#pragma once

#include <QString>

namespace platform {

// Opens a file with the desktop's default application for its kind
// (xdg-open), without waiting. False when the opener could not be started.
bool openWithDefaultApplication(const QString& path);

}  // namespace platform
