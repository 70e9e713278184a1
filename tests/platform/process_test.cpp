#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdlib>

#include "support/temp_folder.h"

namespace {

TEST(Process, StartAndWaitGivesExitCode) {
    EXPECT_EQ(platform::startAndWait("true", {}), 0);
    EXPECT_EQ(platform::startAndWait("sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(platform::startAndWait("/no/such/program", {}), std::nullopt);
}

TEST(Process, ArgumentsAreNeverInterpretedByAShell) {
    TempFolder folder;
    const QString name = "a b; touch injected";
    EXPECT_EQ(platform::startAndWait("touch", {name}, folder.path()), 0);
    EXPECT_TRUE(QFile::exists(folder.file(name)));
    EXPECT_FALSE(QFile::exists(folder.file("injected")));
}

TEST(Process, StartDetachedDoesNotWait) {
    TempFolder folder;
    ASSERT_TRUE(platform::startDetached("sh", {"-c", "sleep 0.2; touch done"}, folder.path()));
    EXPECT_FALSE(QFile::exists(folder.file("done")));
    for (int i = 0; i < 100 && !QFile::exists(folder.file("done")); ++i) QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(folder.file("done")));
    EXPECT_FALSE(platform::startDetached("/no/such/program", {}));
}

// Our standard input replaced by a pipe that stays open, as a parent that never writes
// leaves it: a child reading it would wait for ever.
class InputHeldOpen {
  public:
    InputHeldOpen() {
        if (pipe(ends_) != 0) ADD_FAILURE() << "no pipe";
        saved_ = dup(STDIN_FILENO);
        dup2(ends_[0], STDIN_FILENO);
    }
    ~InputHeldOpen() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        close(ends_[0]);
        close(ends_[1]);
    }

  private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
};

TEST(Process, RunWithoutTerminalCollectsOutputAndExitCode) {
    const auto run = platform::runWithoutTerminal("sh", {"-c", "echo out; echo err >&2; exit 3"});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, 3);
    EXPECT_EQ(run->output, "out\n");
    EXPECT_EQ(platform::runWithoutTerminal("/no/such/program", {}), std::nullopt);
}

TEST(Process, RunWithoutTerminalGivesNoInputToWaitFor) {
    InputHeldOpen input;
    // A reader of our input would be stopped by timeout (124); it must see the end at once.
    const auto run = platform::runWithoutTerminal("timeout", {"5", "cat"});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, 0);
    EXPECT_EQ(run->output, "");
}

TEST(Process, RunWithoutTerminalLeadsASessionOfItsOwn) {
    // Field 6 of /proc/<pid>/stat is the session: a session leader's is its own process id.
    const auto run =
        platform::runWithoutTerminal("sh", {"-c", "echo $$; cut -d' ' -f6 /proc/$$/stat"});
    ASSERT_TRUE(run);
    const QList<QByteArray> lines = run->output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], lines[1]);
}

// Not a test of its own: the child process of the next test, which runs a program the way the
// tool runs 7z and is then killed.
TEST(Process, ChildThatRunsAProgramWithoutTerminal) {
    const char* pidFile = std::getenv("KESTRUP_TEST_PID_FILE");
    if (!pidFile) GTEST_SKIP() << "only run by RunWithoutTerminalEndsWithTheTool";
    platform::runWithoutTerminal("sh", {"-c", QStringLiteral("echo $$ > %1; exec sleep 30")
                                                  .arg(QString::fromLocal8Bit(pidFile))});
}

TEST(Process, RunWithoutTerminalEndsWithTheTool) {
    TempFolder folder;
    const QString pidFile = folder.file("program.pid");
    const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
    const pid_t tool = fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
        setenv("KESTRUP_TEST_PID_FILE", pidFile.toLocal8Bit().constData(), 1);
        const QByteArray program = self.toLocal8Bit();
        execl(program.constData(), program.constData(),
              "--gtest_filter=Process.ChildThatRunsAProgramWithoutTerminal", nullptr);
        _exit(127);
    }
    for (int i = 0; i < 250 && folder.read("program.pid").trimmed().isEmpty(); ++i)
        QThread::msleep(20);
    const pid_t program = folder.read("program.pid").trimmed().toInt();
    ASSERT_GT(program, 0) << "the program never started";

    kill(tool, SIGKILL);
    waitpid(tool, nullptr, 0);
    // The program is not our child: it is gone once kill(0) no longer finds it.
    bool gone = false;
    for (int i = 0; i < 250 && !gone; ++i) {
        gone = kill(program, 0) != 0;
        if (!gone) QThread::msleep(20);
    }
    if (!gone) kill(program, SIGKILL);
    EXPECT_TRUE(gone) << "the program outlived the tool that started it";
}

}  // namespace
