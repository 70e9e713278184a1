#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "support/build_tree.h"
#include "support/temp_folder.h"

namespace {

// Real copies of the program with one program folder and one runtime folder.
class SingleInstance : public ::testing::Test {
  protected:
    SingleInstance() {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        environment.insert("KESTRUP_HOME", home.path());
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("KESTRUP_AUTOPILOT");
    }

    TempFolder home;
    TempFolder runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString program = build_tree::programsFolder() + QStringLiteral("kestrup");
};

TEST_F(SingleInstance, SecondStartRaisesTheFirstAndExitsZero) {
    environment.insert("QT_LOGGING_RULES", "kestrup.shell.info=true");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(program);
    ASSERT_TRUE(first.waitForStarted());
    // The first copy is ready once its welcome page has written the settings.
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(home.file("Kestrup.ini")) && timer.elapsed() < 10000) QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(home.file("Kestrup.ini")));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray firstLog;
    timer.restart();
    while (!firstLog.contains("raise requested") && timer.elapsed() < 5000) {
        first.waitForReadyRead(100);
        firstLog += first.readAllStandardError();
    }
    EXPECT_TRUE(firstLog.contains("raise requested")) << firstLog.constData();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    first.waitForFinished(5000);
}

// A copy started again (by toolresart or rellick) while the old one is still ending
// waits for it instead of ending as a second copy would.
TEST_F(SingleInstance, ACopyStartedAgainWaitsForTheOldOneToEnd) {
    // The welcome page writes both of its settings once each: after the second, a removed
    // file would only come back from a copy that started anew.
    const auto settingsWritten = [&] {
        const auto written = [&] {
            QFile settings(home.file("Kestrup.ini"));
            return settings.open(QIODevice::ReadOnly) && settings.readAll().contains("AUTH_File=");
        };
        QElapsedTimer timer;
        timer.start();
        while (!written() && timer.elapsed() < 10000) QThread::msleep(20);
        return written();
    };

    QProcess old;
    old.setProcessEnvironment(environment);
    old.start(program);
    ASSERT_TRUE(old.waitForStarted());
    ASSERT_TRUE(settingsWritten());
    QFile::remove(home.file("Kestrup.ini"));

    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(program, {"--restarted"});
    ASSERT_TRUE(again.waitForStarted());
    EXPECT_FALSE(again.waitForFinished(1500)) << "it ended while the old copy ran";
    EXPECT_FALSE(QFile::exists(home.file("Kestrup.ini"))) << "it ran beside the old copy";

    old.terminate();
    ASSERT_TRUE(old.waitForFinished(5000));
    EXPECT_TRUE(settingsWritten()) << "it never came up once the old copy had ended";
    EXPECT_EQ(again.state(), QProcess::Running);
    again.terminate();
    again.waitForFinished(5000);
}

}  // namespace
