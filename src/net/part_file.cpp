/*
 * Buffers the bytes of one download part and writes them to its part file, and decides whether a
 * part and its validator left by an earlier run may be continued. PartFile gathers appends in a 1
 * MiB buffer and writes it out when an append would overflow it, on flush and on close. Once a
 * write falls short, failed_ stays set and appends are refused until create, openForAppend or
 * discardContent resets it. written_ counts only bytes that reached the file.
 */
#include "part_file.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#include "download_rules.h"
#include "platform/failure.h"
#include "platform/own_file.h"
#include "platform/whole_file.h"

namespace download {
namespace {

// Example: with 900 KiB buffered, a 200 KiB append first flushes the 900 KiB and then copies the
// 200 KiB; an append of 1 MiB or more is written straight through.
constexpr qint64 kBufferBytes = 1 << 20;
// readValidator asks for one byte more than this, so an overlong validator comes back too long and
// is refused.
constexpr qint64 kMaxValidatorBytes = 256;

}  // namespace

PartFile::PartFile() : buffer_(kBufferBytes) {}

PartFile::~PartFile() { close(); }

// The earlier file is closed first so its buffered bytes reach it; path_ is set before creating so
// a write failure names this part.
bool PartFile::create(const QString& path) {
    close();
    removePartFile(path);
    path_ = path;
    writeFailure_.clear();
    file_.createNew(path);
    failed_ = false;
    written_ = 0;
    return isOpen();
}

// written_ starts at the existing size, so bytesWritten matches what a resume would find; path_
// changes only on success.
bool PartFile::openForAppend(const QString& path, qint64* size) {
    close();
    failed_ = false;
    writeFailure_.clear();
    if (!file_.openOwnAtEnd(path, size)) return false;
    path_ = path;
    written_ = *size;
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

// Buffered bytes are dropped unwritten; a failed truncate sets failed_, which blocks later
// appends.
bool PartFile::discardContent() {
    used_ = 0;
    written_ = 0;
    failed_ = !file_.truncateToEmpty();
    return !failed_;
}

// used_ is cleared even when the write fails or is skipped after an earlier failure, so those
// bytes are never written later.
bool PartFile::flush() {
    if (used_ > 0 && !failed_) writeOut(buffer_.data(), used_);
    used_ = 0;
    return !failed_;
}

// Counts what reached the file also when the disk fills half way through.
bool PartFile::writeOut(const char* data, qint64 length) {
    const qint64 done = file_.write(data, length);
    written_ += done;
    failed_ = done < length;
    if (failed_)
        writeFailure_ = platform::Failure(QStringLiteral("write"), path_, file_.writeError()).text();
    return !failed_;
}

// The file is closed even when flushing failed; the result is false if either step failed.
// written_ stays.
bool PartFile::close() {
    if (!isOpen()) return false;
    const bool flushed = flush();
    return file_.close() && flushed;
}

std::optional<qint64> keptPartSize(const QString& partFile) {
    const platform::FoundFile part = platform::findOwnFile(partFile);
    if (part.what != platform::Found::OwnFile) return std::nullopt;
    // A validator we did not write could vouch for any version.
    if (platform::findOwnFile(validatorFileName(partFile)).what == platform::Found::Foreign)
        return std::nullopt;
    // Only a validator found to be Foreign stops the resume; a missing one does not.
    return part.size;
}

QByteArray readValidator(const QString& partFile) {
    const std::optional<QByteArray> kept =
        platform::readOwnFile(validatorFileName(partFile), kMaxValidatorBytes + 1);
    if (!kept) return QByteArray();
    const QByteArray validator = kept->trimmed();
    // It goes into a request header: one line of printable text or nothing.
    const bool printable = std::all_of(validator.begin(), validator.end(),
                                       [](char c) { return c >= 0x20 && c < 0x7f; });
    // Example: a validator holding a tab or any byte below 0x20 yields an empty result.
    return printable && validator.size() <= kMaxValidatorBytes ? validator : QByteArray();
}

platform::Status writeValidator(const QString& partFile, const QByteArray& validator) {
    // An empty validator deletes the kept one, so an older tag cannot vouch for this part.
    if (validator.isEmpty()) {
        QFile::remove(validatorFileName(partFile));
        return {};
    }
    // A tag left empty by a full disk would let the part be resumed against any version.
    return platform::writeFileWhole(validatorFileName(partFile), validator);
}

}  // namespace download
