#pragma once

#include <QString>

// A tmpfs of its own mounted over a folder, so that a test meets a disk that
// is really full; unmounted again at the end. Mounting needs root (CI runs as
// root): without it problem() says why and the test skips.
class SmallDisk {
  public:
    // The folder is made when missing; what it held is hidden while the disk is mounted.
    SmallDisk(QString folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return problem_.isEmpty(); }
    // Why it could not be mounted; empty when it is.
    const QString& problem() const { return problem_; }
    const QString& folder() const { return folder_; }
    qint64 freeBytes() const;
    // Writes a filler file until no more than `bytes` stay free.
    bool fillLeaving(qint64 bytes);
    // Removes what fillLeaving wrote.
    bool removeFillers();
    // From now on nothing can be written there, not even by root.
    bool makeReadOnly();

  private:
    QString folder_;
    QString problem_;
    int fillers_ = 0;
};
