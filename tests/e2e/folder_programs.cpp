#include "folder_programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kScans = 25;

// The last process number given out; it changes whenever a process is made.
QByteArray lastProcessMade() {
    QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    return last.open(QIODevice::ReadOnly) ? last.readAll() : QByteArray();
}

QList<qint64> scan(const QString& folder) {
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber) continue;
        // An ended program (also a zombie) has no executable to read.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().startsWith(folder))
            pids.append(pid);
    }
    return pids;
}

}  // namespace

QList<qint64> programsRunningFrom(const QString& folder) {
    QList<qint64> pids;
    for (int attempt = 0; attempt < kScans; ++attempt) {
        const QByteArray before = lastProcessMade();
        pids = scan(folder);
        if (!pids.isEmpty() || lastProcessMade() == before) break;
    }
    return pids;
}
