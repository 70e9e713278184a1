#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QThread>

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

}  // namespace
