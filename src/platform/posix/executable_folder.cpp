#include <QFileInfo>

#include "platform/program_folder.h"

namespace platform {

// The link the kernel keeps to the running executable: right however the program was started.
QString executableFolder() {
    const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    return self.absolutePath() + QLatin1Char('/');
}

}  // namespace platform
