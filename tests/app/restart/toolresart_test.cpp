#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <functional>

#include "support/build_tree.h"
#include "support/temp_folder.h"

namespace {

const QString kBin = build_tree::programsFolder();

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QThread::msleep(20);
    return done();
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// kestrup processes of this user whose environment names home.
QList<qint64> kestrupsFor(const QString& home) {
    QList<qint64> found;
    const QByteArray marker = "KESTRUP_HOME=" + home.toUtf8();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        if (QFileInfo("/proc/" + entry + "/exe").symLinkTarget() != kBin + "kestrup") continue;
        QFile environ("/proc/" + entry + "/environ");
        if (!environ.open(QIODevice::ReadOnly)) continue;
        if (environ.readAll().split('\0').contains(marker)) found.append(pid);
    }
    return found;
}

// The real programs in a program folder and a runtime folder of their own.
TEST(Toolresart, StartsKestrupAgainOnceTheRunningCopyHasEnded) {
    TempFolder home;
    TempFolder runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KESTRUP_HOME", home.path());
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("KESTRUP_AUTOPILOT");
    const QString settings = home.file("Kestrup.ini");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(kBin + "kestrup");
    ASSERT_TRUE(first.waitForStarted());
    const qint64 firstPid = first.processId();
    // Running, with its lock, once its welcome page has written both settings
    // (one write each: the first alone would come back after the removal).
    ASSERT_TRUE(waitFor([&] { return readAll(settings).contains("AUTH_File="); }, 10000));
    QFile::remove(settings);

    QProcess restarter;
    restarter.setProcessEnvironment(environment);
    restarter.setStandardOutputFile(QProcess::nullDevice());
    restarter.setStandardErrorFile(QProcess::nullDevice());
    restarter.start(kBin + "toolresart");
    ASSERT_TRUE(restarter.waitForStarted());
    // It waits while the first copy runs.
    EXPECT_FALSE(restarter.waitForFinished(800));
    EXPECT_FALSE(QFile::exists(settings));

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(5000));
    ASSERT_TRUE(restarter.waitForFinished(5000));
    EXPECT_EQ(restarter.exitCode(), 0);

    // The new copy shows its welcome page in the same program folder.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(settings); }, 10000));
    QList<qint64> again;
    EXPECT_TRUE(waitFor(
        [&] {
            again = kestrupsFor(home.path());
            return again.size() == 1;
        },
        5000));
    for (const qint64 pid : again) {
        EXPECT_NE(pid, firstPid);
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    EXPECT_TRUE(waitFor([&] { return kestrupsFor(home.path()).isEmpty(); }, 5000));
}

}  // namespace
