#include "platform/process.h"

#include <gtest/gtest.h>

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

}  // namespace
