#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// A file written straight through the system, without a buffer of its own: each write
// says how many bytes reached the file, also when the disk fills half way.
class RawFile {
  public:
    RawFile() = default;
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Creates the file new, readable by its owner alone; fails when anything, a link
    // too, is at its place.
    bool createNew(const QString& path);
    // Opens an existing file for appending, never through a link, and only a regular
    // file of the effective user; the size it has is returned.
    bool openOwnAtEnd(const QString& path, qint64* size);
    bool isOpen() const { return fd_ >= 0; }

    // Writes as much as the disk takes; the number of bytes written.
    qint64 write(const char* data, qint64 length);
    // The system's reason the last write stopped short ("No space left on device").
    QString writeError() const;
    bool truncateToEmpty();
    bool close();

  private:
    int fd_ = -1;
    int writeErrno_ = 0;
};

}  // namespace platform
