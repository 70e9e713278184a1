#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The power-cut file system (powercut) mounted over a folder for one test. The backing
// folder is the disk a reboot finds: what was synced, nothing else. Mounting needs /dev/fuse
// and the right to mount; without them problem() says why and the test skips.
class PowerCutDisk {
  public:
    // cutAt > 0: the power goes right after that durability point. Without hard links, every
    // link is refused as on exFAT and FAT.
    enum class Links { Hard, None };
    PowerCutDisk(const QString& backing, const QString& mountPoint, long cutAt = 0,
                 Links links = Links::Hard);
    ~PowerCutDisk();
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;

    bool mounted() const { return problem_.isEmpty(); }
    const QString& problem() const { return problem_; }
    QString file(const QString& relative) const { return mountPoint_ + '/' + relative; }

    // Drops what is not on the disk and ends the mount.
    void cut();
    // Writes everything, as a clean shutdown does, and ends the mount.
    void unmount();
    // Waits for the cut at its point; false when the power has not gone. The mount answers
    // EIO until it is unmounted.
    bool waitForCut(int milliseconds);

    // The durability points seen, each "N op name", and "cut" when the power went; the
    // count once the mount has ended.
    QStringList trace() const;
    long points() const;
    bool wasCut() const;

  private:
    void end(int signal);

    QString mountPoint_;
    QString problem_;
    QTemporaryDir own_;
    QProcess process_;
};
