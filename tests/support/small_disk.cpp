/*
 * Mounts a tmpfs of the given size over the folder with the mount program and keeps its merged
 * output as problem_ when mounting fails. The destructor unmounts lazily, and only after a
 * successful mount. fillLeaving writes numbered .filler files in 64 KiB blocks and counts them in
 * fillers_, and removeFillers deletes them from the last back to the first.
 */
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <algorithm>

namespace {

// The mount programs rather than the calls: their messages say why a mount failed.
QString runMount(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return program + QStringLiteral(" did not finish");
    // Only a normal exit with code 0 counts; anything else returns the program's merged output as
    // the reason.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
    return program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed();
}

}  // namespace

SmallDisk::SmallDisk(QString folder, qint64 bytes) : folder_(std::move(folder)) {
    QDir().mkpath(folder_);
    problem_ = runMount(
        QStringLiteral("mount"),
        {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(bytes), "kestrup-small-disk", folder_});
}

SmallDisk::~SmallDisk() {
    // Lazily: a program the test started may still stand in it.
    if (problem_.isEmpty()) runMount(QStringLiteral("umount"), {"-l", folder_});
}

qint64 SmallDisk::freeBytes() const { return QStorageInfo(folder_).bytesAvailable(); }

bool SmallDisk::fillLeaving(qint64 bytes) {
    QFile filler(folder_ + QStringLiteral("/.filler%1").arg(++fillers_));
    if (!filler.open(QIODevice::WriteOnly)) return false;
    const QByteArray block(64 * 1024, '\0');
    // With 1,000,000 bytes free and 100,000 to leave, 900,000 are written: 13 full blocks of
    // 65,536, then 48,032; nothing is written when free space is already that low.
    for (qint64 left = freeBytes() - bytes; left > 0; left -= block.size())
        if (filler.write(block.constData(), std::min<qint64>(left, block.size())) < 0) return false;
    // It succeeds only if the free space, measured again after the flush, is at most the target.
    return filler.flush() && freeBytes() <= bytes;
}

bool SmallDisk::makeReadOnly() {
    return runMount(QStringLiteral("mount"), {"-o", "remount,ro", folder_}).isEmpty();
}

bool SmallDisk::removeFillers() {
    bool removed = true;
    for (; fillers_ > 0; --fillers_)
        removed = QFile::remove(folder_ + QStringLiteral("/.filler%1").arg(fillers_)) && removed;
    return removed;
}
