#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "native_path.h"

namespace platform {
namespace {

constexpr mode_t kPrivate = 0700;

// Each folder on the way that is missing is made private as well, as the cache folders
// of the desktop are meant to be.
Status makeFolderWithParents(const QString& folder) {
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && !QFileInfo::exists(parent)) {
        if (const Status made = makeFolderWithParents(parent); !made) return made;
    }
    if (::mkdir(native(folder).constData(), kPrivate) != 0 && errno != EEXIST)
        return Failure::ofErrno(QStringLiteral("make"), folder);
    return {};
}

// Checked and tightened through one descriptor, so that the folder looked at is the one
// changed.
Status keepPrivate(const QString& folder) {
    const int fd =
        ::open(native(folder).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP)
        return Failure(QStringLiteral("use"), folder, QStringLiteral("a link, not a folder"));
    if (fd < 0) return Failure::ofErrno(QStringLiteral("open"), folder);
    struct stat info {};
    Status status;
    if (::fstat(fd, &info) != 0) {
        status = Failure::ofErrno(QStringLiteral("look at"), folder);
    } else if (!S_ISDIR(info.st_mode)) {
        status = Failure(QStringLiteral("use"), folder, QStringLiteral("not a folder"));
    } else if (info.st_uid != ::geteuid()) {
        status = Failure(QStringLiteral("use"), folder,
                         QStringLiteral("it belongs to user %1, not to user %2")
                             .arg(info.st_uid)
                             .arg(::geteuid()));
    } else if ((info.st_mode & 07777) != kPrivate && ::fchmod(fd, kPrivate) != 0) {
        status = Failure::ofErrno(QStringLiteral("close to others"), folder);
    }
    ::close(fd);
    return status;
}

QString withoutSlash(QString folder) {
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder;
}

}  // namespace

QString downloadFolder() {
    // A relative value is no base folder at all, as the desktop's own rules have it.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache)) cache = QDir::homePath() + QStringLiteral("/.cache");
    return withoutSlash(cache) + QStringLiteral("/kestrup/");
}

Status usePrivateFolder(const QString& folder) {
    const QString path = withoutSlash(folder);
    if (const Status made = makeFolderWithParents(path); !made) return made;
    return keepPrivate(path);
}

}  // namespace platform
