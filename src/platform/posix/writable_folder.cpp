#include "platform/writable_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// The folder itself once it exists, else the nearest folder above it: where a file would
// have to be made.
QString nearestFolder(const QString& folder) {
    QString nearest = QDir::cleanPath(folder);
    while (!QFileInfo(nearest).isDir() && QFileInfo(nearest).path() != nearest)
        nearest = QFileInfo(nearest).path();
    return nearest;
}

}  // namespace

Status checkWritableFolder(const QString& folder) {
    QDir().mkpath(folder);
    const QString nearest = nearestFolder(folder);
    QByteArray probe = QFile::encodeName(nearest + QStringLiteral("/.kestrup-probe-XXXXXX"));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0 && errno != ENOSPC && errno != EDQUOT)
        return Failure::ofErrno(QStringLiteral("write into"), nearest);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.constData());
    }
    return {};
}

}  // namespace platform
