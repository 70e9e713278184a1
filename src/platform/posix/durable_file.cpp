/*
 * Flushes files and folders to disk with fsync and makes synced copies through raw descriptors.
 * copyFileSynced copies in 64 KiB blocks, gives the copy the source's mode, syncs it and checks
 * its size before closing. keepSecondName gives a file a second name by hard link, and otherwise
 * falls back to a synced copy renamed into place.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "native_path.h"

namespace platform {
namespace {


bool sync(const QString& path, int flags) {
    const int fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    // close runs even when fsync failed, so the descriptor is released; the result is true only
    // when both calls succeed.
    return ::close(fd) == 0 && synced;
}

bool writeAll(int fd, const char* bytes, ssize_t size) {
    for (ssize_t done = 0; done < size;) {
        const ssize_t written = ::write(fd, bytes + done, static_cast<size_t>(size - done));
        // A write interrupted by a signal is retried; a zero return counts as failure so the loop
        // cannot spin.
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
        // Zero from read means end of file, the only success; a read error returns false.
        if (got <= 0) return got == 0;
        if (!writeAll(to, buffer, got)) return false;
    }
}

}  // namespace

bool syncFile(const QString& path) { return sync(path, O_RDONLY); }

bool syncFolder(const QString& path) { return sync(path, O_RDONLY | O_DIRECTORY); }

Status copyFileSynced(const QString& source, const QString& target) {
    const int from = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (from < 0 || ::fstat(from, &info) != 0) {
        const Failure failure = Failure::ofErrno(QStringLiteral("open"), source);
        if (from >= 0) ::close(from);
        return failure;
    }
    const int to =
        ::open(native(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (to < 0) {
        const Failure failure = Failure::ofErrno(QStringLiteral("create"), target);
        ::close(from);
        return failure;
    }
    Status copied;
    struct stat written {};
    // The mode too goes to the disk with the sync: an update's program must stay executable.
    if (!copyBytes(from, to))
        copied = Failure::ofErrno(QStringLiteral("copy ") + source + QStringLiteral(" to"), target);
    else if (::fchmod(to, info.st_mode & 07777) != 0 || ::fsync(to) != 0)
        copied = Failure::ofErrno(QStringLiteral("sync"), target);
    else if (::fstat(to, &written) != 0 || written.st_size != info.st_size)
        copied = Failure(QStringLiteral("copy ") + source + QStringLiteral(" to"), target,
                         QStringLiteral("the copy is not whole"));
    ::close(from);
    // A close error is reported only when the copy had succeeded so far, so the first failure's
    // text is kept.
    if (::close(to) != 0 && copied) copied = Failure::ofErrno(QStringLiteral("close"), target);
    return copied;
}

Status keepSecondName(const QString& existing, const QString& alias) {
    if (::link(native(existing).constData(), native(alias).constData()) == 0) return {};
    // Only errors saying the file system or device cannot link fall back to copying. Others, such
    // as an alias that already exists, fail at once.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV)
        return Failure::ofErrno(QStringLiteral("link ") + existing + QStringLiteral(" as"), alias);
    const QString copy = alias + QStringLiteral(".partial");
    if (const Status copied = copyFileSynced(existing, copy); !copied) {
        ::unlink(native(copy).constData());
        return copied;
    }
    // rename puts the complete copy under alias in one step, replacing any file there, so alias
    // never holds a partial copy.
    if (::rename(native(copy).constData(), native(alias).constData()) != 0)
        return Failure::ofErrno(QStringLiteral("rename ") + copy + QStringLiteral(" to"), alias);
    return {};
}

}  // namespace platform
