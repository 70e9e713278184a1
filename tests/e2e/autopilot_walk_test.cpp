/*
 * Runs the built kestrup as its own process in autopilot mode and checks the page names it prints.
 * One test checks the first page and the move on to the tool update check. The other checks that
 * the working folder is the program folder, both when started from an unrelated folder and when
 * started from the home's parent with a relative KESTRUP_HOME.
 */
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
    for (const bool relativeHome : {false, true}) {
        SCOPED_TRACE(relativeHome ? "KESTRUP_HOME relative to the start folder"
                                  : "started elsewhere");
        KestrupRun run;
        TempFolder elsewhere;
        const QFileInfo home(run.home().path());
        QString startFolder = elsewhere.path();
        if (relativeHome) {
            startFolder = home.path();
            run.environment().insert("KESTRUP_HOME", home.fileName());
        }
        run.start(startFolder);
        ASSERT_TRUE(run.waitForLine("page frmStartStep"));

        // /proc/<pid>/cwd links to the process's working folder; it is compared with the canonical
        // home so that links in the temporary path do not matter.
        const QString workingFolder =
            QFileInfo(QStringLiteral("/proc/%1/cwd").arg(run.processId())).symLinkTarget();
        EXPECT_EQ(workingFolder, home.canonicalFilePath());
        // The welcome page's settings land in the program folder, not in a
        // folder of that name inside it.
        EXPECT_TRUE(QFileInfo::exists(run.home().file("Kestrup.ini")));
        EXPECT_FALSE(QFileInfo::exists(run.home().file(home.fileName())));
    }
}

}  // namespace
