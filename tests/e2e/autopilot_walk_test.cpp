#include <gtest/gtest.h>

#include <QFileInfo>

#include "kestrup_run.h"

namespace {

TEST(AutopilotWalk, StartsOnTheWelcomePageAndGoesOnToTheToolUpdateCheck) {
    KestrupRun run;
    run.start();
    ASSERT_TRUE(run.waitForLine("page frmStartStep")) << run.lines().join('\n').toStdString();
    EXPECT_EQ(run.lines().first(), "page frmMain");
}

TEST(AutopilotWalk, ProgramFolderIsTheWorkingFolderWhereverItWasStarted) {
    KestrupRun run;
    TempFolder elsewhere;
    run.start(elsewhere.path());
    ASSERT_TRUE(run.waitForLine("page frmMain"));
    const QString workingFolder =
        QFileInfo(QStringLiteral("/proc/%1/cwd").arg(run.processId())).symLinkTarget();
    EXPECT_EQ(workingFolder, QFileInfo(run.home().path()).canonicalFilePath());
}

}  // namespace
