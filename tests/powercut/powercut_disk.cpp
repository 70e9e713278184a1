/*
 * Starts the powercut program as a child process over the backing and mount folders and waits for
 * its first line, keeping the child's standard error as problem() when that line is not "mounted".
 * cut and unmount each send the child a signal and wait for it to exit. The child reports
 * durability points, their count and the cut in a trace file inside the object's own temporary
 * folder, and trace, points and wasCut read that file again on every call.
 */
#include "powercut_disk.h"

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

PowerCutDisk::PowerCutDisk(const QString& backing, const QString& mountPoint, long cutAt,
                           Links links)
    : mountPoint_(mountPoint) {
    QDir().mkpath(backing);
    QDir().mkpath(mountPoint);
    QStringList arguments{"--trace", own_.filePath("trace")};
    if (cutAt > 0) arguments << "--cut-at" << QString::number(cutAt);
    if (links == Links::None) arguments << "--no-links";
    process_.start(QStringLiteral(POWERCUT_PROGRAM), arguments << backing << mountPoint);
    // Loops until a whole line arrives or the child exits; each wait gives up after 10 s without
    // data, and the loop then checks again.
    while (process_.state() != QProcess::NotRunning && !process_.canReadLine())
        process_.waitForReadyRead(10000);
    // Any other first line, or none at all, is taken as a failed mount.
    if (process_.readLine() == "mounted\n") return;
    process_.waitForFinished(10000);
    problem_ = QStringLiteral("powercut: ") +
               QString::fromLocal8Bit(process_.readAllStandardError()).trimmed();
}

PowerCutDisk::~PowerCutDisk() { unmount(); }

void PowerCutDisk::end(int signal) {
    // Once the child has exited nothing is sent, so the destructor's unmount after a cut does
    // nothing.
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), signal);
    process_.waitForFinished(30000);
}

void PowerCutDisk::cut() { end(SIGUSR1); }

void PowerCutDisk::unmount() { end(SIGTERM); }

bool PowerCutDisk::waitForCut(int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    while (!wasCut() && waited.elapsed() < milliseconds) QThread::msleep(5);
    return wasCut();
}

QStringList PowerCutDisk::trace() const {
    QFile file(own_.filePath("trace"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

long PowerCutDisk::points() const {
    for (const QString& line : trace())
        if (line.startsWith("points ")) return line.mid(7).toLong();
    return -1;
}

bool PowerCutDisk::wasCut() const { return trace().contains(QStringLiteral("cut")); }
