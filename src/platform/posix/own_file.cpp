/*
 * Looks at and reads files the tool left, accepting only regular files owned by the effective
 * user. lstat and O_NOFOLLOW keep a link at the path from being followed.
 */
#include "platform/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "own_stat.h"

namespace platform {

FoundFile findOwnFile(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0) return {};
    if (!isOwnRegularFile(info)) return {Found::Foreign, 0};
    return {Found::OwnFile, static_cast<qint64>(info.st_size)};
}

std::optional<QByteArray> readOwnFile(const QString& path, qint64 maxBytes) {
    // Not blocking: a FIFO put in the file's place must not hold the reader.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && isOwnRegularFile(info)) {
        // The buffer is sized to maxBytes up front and cut to what was read, so a shorter file
        // yields its whole content.
        QByteArray read(static_cast<qsizetype>(maxBytes), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < read.size()) {
            const ssize_t got =
                ::read(fd, read.data() + done, static_cast<size_t>(read.size() - done));
            if (got < 0 && errno == EINTR) continue;
            // Reading stops at end of file or on a read error, and the bytes read so far are still
            // returned.
            if (got <= 0) break;
            done += got;
        }
        read.truncate(done);
        bytes = read;
    }
    ::close(fd);
    return bytes;
}

}  // namespace platform
