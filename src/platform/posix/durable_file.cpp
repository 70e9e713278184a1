#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace platform {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool sync(const QString& path, int flags) {
    const int fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool writeAll(int fd, const char* bytes, ssize_t size) {
    for (ssize_t done = 0; done < size;) {
        const ssize_t written = ::write(fd, bytes + done, static_cast<size_t>(size - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

bool copyBytes(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        if (!writeAll(to, buffer, got)) return false;
    }
}

}  // namespace

bool syncFile(const QString& path) { return sync(path, O_RDONLY); }

bool syncFolder(const QString& path) { return sync(path, O_RDONLY | O_DIRECTORY); }

bool copyFileSynced(const QString& source, const QString& target) {
    const int from = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (from < 0 || ::fstat(from, &info) != 0) {
        if (from >= 0) ::close(from);
        return false;
    }
    const int to =
        ::open(native(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct stat copied {};
    // The mode too goes to the disk with the sync: an update's program must stay executable.
    const bool whole = to >= 0 && copyBytes(from, to) && ::fchmod(to, info.st_mode & 07777) == 0 &&
                       ::fsync(to) == 0 && ::fstat(to, &copied) == 0 &&
                       copied.st_size == info.st_size;
    ::close(from);
    return to >= 0 && ::close(to) == 0 && whole;
}

bool linkFile(const QString& existing, const QString& alias) {
    return ::link(native(existing).constData(), native(alias).constData()) == 0;
}

}  // namespace platform
