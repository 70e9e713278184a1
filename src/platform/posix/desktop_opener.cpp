#include "platform/desktop_opener.h"

#include "platform/process.h"

namespace platform {

bool openWithDefaultApplication(const QString& path) {
    // The path is one argument of its own: whatever it holds, no shell reads it.
    return startDetached(QStringLiteral("xdg-open"), {path});
}

}  // namespace platform
