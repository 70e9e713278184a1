#include "platform/file_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <vector>

namespace platform {
namespace {

bool copyByReading(int in, int out) {
    std::vector<char> block(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(out, block.data() + done, got - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += written;
        }
    }
}

bool copyRest(int in, int out) {
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied > 0) continue;
        if (copied == 0) return true;
        if (errno == EINTR) continue;
        // Older kernels and some file systems cannot copy in the kernel; both file
        // positions stand where the kernel stopped.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            return copyByReading(in, out);
        }
        return false;
    }
}

}  // namespace

bool appendFileContents(const QString& source, const QString& target) {
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Not O_APPEND: the kernel copy refuses it; the position is moved to the end instead.
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
    bool ok = out >= 0 && ::lseek(out, 0, SEEK_END) >= 0 && copyRest(in, out);
    if (out >= 0) ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

}  // namespace platform
