#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "platform/failure.h"
#include "platform/raw_file.h"

namespace download {

// A part file open for appending, written through a buffer so that the many
// small reads of a transfer cost few system calls.
class PartFile {
  public:
    PartFile();
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Deletes whatever is at the part's place and its validator's (a link itself, never
    // what it names) and creates the file new and empty.
    bool create(const QString& path);
    // Opens an existing file of our own at its end; the size it had is returned.
    bool openForAppend(const QString& path, qint64* size);

    bool isOpen() const { return file_.isOpen(); }
    // False once a write to the disk failed; bytes after that are dropped.
    bool append(const char* data, qint64 length);
    // Why the write failed: the file and the system's reason; empty while none did.
    const QString& writeFailure() const { return writeFailure_; }
    // Writes the buffered bytes to the file; false once a write failed.
    bool flush();
    // Bytes in the file itself, the buffer not counted: what a resume would find.
    // Kept after close.
    qint64 bytesWritten() const { return written_; }
    // Drops everything written so far: the part starts again from its first byte.
    bool discardContent();
    bool close();

  private:
    bool writeOut(const char* data, qint64 length);

    platform::RawFile file_;
    QString path_;
    QString writeFailure_;
    bool failed_ = false;
    qint64 written_ = 0;
    std::vector<char> buffer_;
    qint64 used_ = 0;
};

// The size of a part left by an earlier run, when it and its validator are files of our
// own; nothing when there is no part, or when either is another user's, a link or no
// regular file: such a part is begun afresh, never continued.
std::optional<qint64> keptPartSize(const QString& partFile);

// The validator of the file version a part was begun with; empty when none, or when it
// is not a file of our own.
QByteArray readValidator(const QString& partFile);
platform::Status writeValidator(const QString& partFile, const QByteArray& validator);

}  // namespace download
