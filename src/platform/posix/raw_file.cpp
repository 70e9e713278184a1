/*
 * Thin wrapper over one POSIX descriptor for writing a file. createNew makes a fresh file
 * exclusively, and openOwnAtEnd reopens an existing file for appending after checking it. write
 * loops until all bytes are out and keeps the errno of a failure for writeError. Each opener first
 * closes any earlier descriptor, and fd_ is -1 whenever nothing is open.
 */
#include "platform/raw_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "own_stat.h"

namespace platform {

RawFile::~RawFile() { close(); }

bool RawFile::createNew(const QString& path) {
    close();
    // O_EXCL together with O_NOFOLLOW fails when anything, a link included, already sits at path,
    // so the descriptor only ever refers to a file this call made, with mode 0600.
    fd_ = ::open(QFile::encodeName(path).constData(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return isOpen();
}

bool RawFile::openOwnAtEnd(const QString& path, qint64* size) {
    close();
    // Not blocking: a FIFO put in the file's place must not hold the writer.
    fd_ = ::open(QFile::encodeName(path).constData(),
                 O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    // The check runs on fstat of the opened descriptor, not on the path, so it judges the very
    // file that will be written.
    if (!isOpen() || ::fstat(fd_, &info) != 0 || !isOwnRegularFile(info)) {
        close();
        return false;
    }
    *size = info.st_size;
    return true;
}

qint64 RawFile::write(const char* data, qint64 length) {
    qint64 done = 0;
    while (isOpen() && done < length) {
        const ssize_t written = ::write(fd_, data + done, static_cast<size_t>(length - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that returns zero bytes sets no errno, so it is recorded as ENOSPC.
            writeErrno_ = written < 0 ? errno : ENOSPC;
            break;
        }
        done += written;
    }
    return done;
}

QString RawFile::writeError() const { return qt_error_string(writeErrno_); }

bool RawFile::truncateToEmpty() { return isOpen() && ::ftruncate(fd_, 0) == 0; }

bool RawFile::close() {
    if (!isOpen()) return false;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}

}  // namespace platform
