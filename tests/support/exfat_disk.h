#pragma once

#include <QString>
#include <QTemporaryDir>

// An exFAT file system, as on the USB stick a portable tool often lives on, mounted over a
// folder for one test: an image on a loop device, mounted through FUSE (Debian's exfatprogs
// and exfat-fuse). It has no hard links and no Unix modes. Needs root, a loop device and
// /dev/fuse: without them problem() says why and the test skips.
class ExfatDisk {
  public:
    // The folder is made when missing; what it held is hidden while the disk is mounted.
    explicit ExfatDisk(QString folder, qint64 bytes = 64 * 1024 * 1024);
    ~ExfatDisk();
    ExfatDisk(const ExfatDisk&) = delete;
    ExfatDisk& operator=(const ExfatDisk&) = delete;

    bool mounted() const { return problem_.isEmpty(); }
    // Why it could not be mounted; empty when it is.
    const QString& problem() const { return problem_; }

  private:
    QString folder_;
    QTemporaryDir image_;
    QString loopDevice_;
    QString problem_;
};
