#pragma once

#include <QString>
#include <QtGlobal>

// A file system of a few bytes mounted on a folder for one test (a tmpfs), so that writes
// really fail with "no space left". Mounting needs root; without it the test skips.
class SmallDisk {
  public:
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why it could not be mounted.
    QString problem() const { return problem_; }
    // Fills the disk up to all but a few bytes.
    void fill(qint64 leaveFree = 0) const;

  private:
    QString folder_;
    bool mounted_ = false;
    QString problem_;
};
