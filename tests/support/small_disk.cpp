#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAll()).trimmed();
    return {};
}

}  // namespace

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : folder_(folder) {
    QDir().mkpath(folder);
    problem_ = run(QStringLiteral("mount"),
                   {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                    QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), folder});
    mounted_ = problem_.isEmpty();
}

SmallDisk::~SmallDisk() {
    // A program that still has a file open there must not keep the mount alive.
    if (mounted_) run(QStringLiteral("umount"), {QStringLiteral("-l"), folder_});
}

void SmallDisk::fill(qint64 leaveFree) const {
    QFile filler(folder_ + QStringLiteral("/.filler"));
    if (!filler.open(QIODevice::Append)) return;
    const QByteArray block(4096, 'f');
    for (;;) {
        const qint64 free = QStorageInfo(folder_).bytesAvailable();
        const qint64 chunk = std::min<qint64>(block.size(), free - leaveFree);
        if (chunk <= 0 || filler.write(block.constData(), chunk) != chunk || !filler.flush())
            return;
    }
}
