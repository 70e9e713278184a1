#include "part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "download_rules.h"
#include "platform/whole_file.h"

namespace download {
namespace {

constexpr qint64 kBufferBytes = 1 << 20;
constexpr qint64 kMaxValidatorBytes = 256;

// Writes as much as the disk takes; the number of bytes written.
qint64 writeAll(int fd, const char* data, qint64 length) {
    qint64 done = 0;
    while (done < length) {
        const ssize_t written = ::write(fd, data + done, static_cast<size_t>(length - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += written;
    }
    return done;
}

}  // namespace

PartFile::PartFile() : buffer_(kBufferBytes) {}

PartFile::~PartFile() { close(); }

bool PartFile::create(const QString& path) {
    close();
    removePartFile(path);
    const QByteArray name = QFile::encodeName(path);
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    failed_ = false;
    written_ = 0;
    return isOpen();
}

bool PartFile::openForAppend(const QString& path, qint64* size) {
    close();
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    failed_ = false;
    struct stat info {};
    if (!isOpen() || ::fstat(fd_, &info) != 0) {
        close();
        return false;
    }
    *size = info.st_size;
    written_ = info.st_size;
    return true;
}

bool PartFile::append(const char* data, qint64 length) {
    if (!isOpen() || failed_) return false;
    if (used_ + length > kBufferBytes && !flush()) return false;
    if (length >= kBufferBytes) return writeOut(data, length);
    std::memcpy(buffer_.data() + used_, data, static_cast<size_t>(length));
    used_ += length;
    return true;
}

bool PartFile::discardContent() {
    used_ = 0;
    written_ = 0;
    failed_ = !isOpen() || ::ftruncate(fd_, 0) != 0;
    return !failed_;
}

bool PartFile::flush() {
    if (used_ > 0 && !failed_) writeOut(buffer_.data(), used_);
    used_ = 0;
    return !failed_;
}

// Counts what reached the file also when the disk fills half way through.
bool PartFile::writeOut(const char* data, qint64 length) {
    const qint64 done = writeAll(fd_, data, length);
    written_ += done;
    failed_ = done < length;
    return !failed_;
}

bool PartFile::close() {
    if (!isOpen()) return false;
    const bool flushed = flush();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return flushed && closed;
}

QByteArray readValidator(const QString& partFile) {
    QFile file(validatorFileName(partFile));
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    const QByteArray validator = file.read(kMaxValidatorBytes + 1).trimmed();
    // It goes into a request header: one line of printable text or nothing.
    const bool printable = std::all_of(validator.begin(), validator.end(),
                                       [](char c) { return c >= 0x20 && c < 0x7f; });
    return printable && validator.size() <= kMaxValidatorBytes ? validator : QByteArray();
}

bool writeValidator(const QString& partFile, const QByteArray& validator) {
    if (validator.isEmpty()) {
        QFile::remove(validatorFileName(partFile));
        return true;
    }
    // A tag left empty by a full disk would let the part be resumed against any version.
    return platform::writeFileWhole(validatorFileName(partFile), validator);
}

}  // namespace download
