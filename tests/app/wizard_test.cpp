/*
 * Checks the wizard's seven pages through the fixture: their class and object names, captions,
 * sizes, frameless windows with close and minimise buttons, and plain-text labels. It also checks
 * the settings and library start-up that showing the welcome page triggers. Closing is tried two
 * ways: through the close button on every page in turn, and through the window's system close.
 * Recorded dialog answers decide whether the session quits, an exit code is recorded and the Temp
 * and Tool_Temp folders are emptied. Pages other than the welcome page are reached with
 * shell::handOver before a close.
 */
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaObject>

#include "app/frmmain.h"
#include "app/frmstep5.h"
#include "app/ok_wnd.h"
#include "flash/installpage/frmstep2.h"
#include "platform/ini_file.h"
#include "selfupdate/frmstart.h"
#include "server/frmstep1.h"
#include "shell/artwork.h"
#include "shell/frmstep4.h"
#include "wizard_fixture.h"

namespace {

using WizardPages = WizardTest;

TEST_F(WizardPages, AreCreatedInOrderWithTheirNamesCaptionsAndSizes) {
    startWizard();
    struct Expected {
        QWidget* page;
        const char* className;
        const char* windowName;
        const char* caption;
        QSize size;
        int closeX;
    };
    // The close button is 34 by 20 at the top right: the welcome page is 439 wide, so its close
    // starts at 404 and ends at 438. The minimise button sits one button further left, at 370.
    const Expected pages[] = {
        {wizard_->frmMain.get(), "TfrmMain", "frmMain", "在线升级", {439, 306}, 404},
        {wizard_->frmStepOne.get(), "TfrmStepOne", "frmStepOne", "在线升级", {438, 305}, 404},
        {wizard_->frmStepTwo.get(), "TfrmStepTwo", "frmStepTwo", "在线升级", {439, 304}, 404},
        {wizard_->Form_OK.get(), "TForm_OK", "Form_OK", "更新完成", {439, 306}, 404},
        {wizard_->frmStartStep.get(), "TfrmStartStep", "frmStartStep", "在线升级", {439, 305}, 404},
        {wizard_->frmStepfour.get(), "TfrmStepfour", "frmStepfour", "在线升级", {439, 305}, 399},
        {wizard_->frmStepfive.get(), "TfrmStepfive", "frmStepfive", "在线升级", {439, 305}, 399},
    };
    for (const Expected& e : pages) {
        SCOPED_TRACE(e.windowName);
        EXPECT_STREQ(e.page->metaObject()->className(), e.className);
        EXPECT_EQ(e.page->objectName(), e.windowName);
        EXPECT_EQ(e.page->windowTitle(), QString::fromUtf8(e.caption));
        EXPECT_EQ(e.page->size(), e.size);
        EXPECT_TRUE(e.page->windowFlags() & Qt::FramelessWindowHint);
        const auto* close = e.page->findChild<QWidget*>("ImageMEE_close");
        const auto* minimise = e.page->findChild<QWidget*>("ImageMEE_min");
        ASSERT_TRUE(close && minimise);
        EXPECT_EQ(close->geometry(), QRect(e.closeX, 0, 34, 20));
        EXPECT_EQ(minimise->geometry(), QRect(e.closeX - 34, 0, 34, 20));
        // startWizard shows only the welcome page; the other pages exist but stay hidden.
        EXPECT_EQ(e.page->isVisible(), e.page == wizard_->frmMain.get());
    }
}

// Labels show what phones, servers and records said: markup in it (a phone
// version "V1.0<font size=7>BIG</font>", a model "<img src=…>") is shown as it is.
TEST_F(WizardPages, EveryTextLabelShowsPlainText) {
    startWizard();
    int labels = 0;
    // Ids 0 to 6 are cast to shell::PageId, and session().page must return a page for each.
    for (int id = 0; id < 7; ++id) {
        const QWidget* page = session().page(static_cast<shell::PageId>(id));
        ASSERT_TRUE(page);
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            // Pictures and the busy marquee ("Image_*") show no text.
            if (label->objectName().isEmpty() || label->objectName().startsWith("Image")) continue;
            ++labels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << page->objectName().toStdString() << ' ' << label->objectName().toStdString();
        }
    }
    // The floor keeps the test from passing when few or no labels were found.
    EXPECT_GT(labels, 20);
}

TEST_F(WizardPages, WelcomeShowWritesAgentPathsAndCallsLibrariesEachTime) {
    int startups = 0;
    // The existing comment and DOWNLOAD key must survive when the FORM keys are added.
    folder_.write("Kestrup.ini", "; flash keys\n[DOWNLOAD]\nspeed=1\n");
    buildWizard();
    // Set after buildWizard but before the first show, so the counter sees that show's call too.
    session().libraryStartup = [&] { ++startups; };
    wizard_->frmMain->show();
    const platform::IniFile settings(home("Kestrup.ini"));
    EXPECT_EQ(settings.readString("FORM", "bin"), home("auth/MTK_AllInOne_DA.bin"));
    EXPECT_EQ(settings.readString("FORM", "AUTH_File"), home("auth/TEST_AUTH_MTK.auth"));
    EXPECT_EQ(settings.readString("DOWNLOAD", "speed"), "1");
    EXPECT_TRUE(folder_.read("Kestrup.ini").startsWith("; flash keys\n"));
    ASSERT_TRUE(session().workerStopEvent);

    // A second show calls the library start-up again, but the stop event made on the first show is
    // kept.
    const auto* event = session().workerStopEvent.get();
    wizard_->frmMain->hide();
    wizard_->frmMain->show();
    EXPECT_EQ(startups, 2);
    EXPECT_EQ(session().workerStopEvent.get(), event);  // created the first time only
}

TEST_F(WizardPages, DamagedOrUnwritableSettingsNeverStopTheStart) {
    // Twelve bytes holding invalid UTF-8, an unclosed section and control bytes; the page must
    // still show and the bin key must still be written.
    folder_.write("Kestrup.ini", QByteArray("\xff\xfe[FORM\n=\n\x01\x02", 12));
    startWizard();
    EXPECT_TRUE(wizard_->frmMain->isVisible());
    EXPECT_EQ(platform::IniFile(home("Kestrup.ini")).readString("FORM", "bin"),
              home("auth/MTK_AllInOne_DA.bin"));
    // Destroyed before the second start so the next wizard is built against the new KESTRUP_HOME.
    wizard_.reset();

    // KESTRUP_HOME now names a plain file, so nothing can be written under it; the page must show
    // and the stop event must exist anyway.
    folder_.write("blocked", "a file, not a folder");
    qputenv("KESTRUP_HOME", home("blocked").toUtf8());
    startWizard();
    EXPECT_TRUE(wizard_->frmMain->isVisible());
    EXPECT_TRUE(session().workerStopEvent);
}

TEST_F(WizardPages, LabelFaceFallsBackToAnInstalledCjkFace) {
    artwork::installFontFallbacks();
    const QFontMetrics metrics(artwork::labelFont(12));
    // Each character is checked on its own, and a failure reports its code point.
    for (const QChar c : QStringLiteral("欢迎使用在线升级工具"))
        EXPECT_TRUE(metrics.inFont(c)) << int(c.unicode());
}

TEST_F(WizardPages, StartButtonLeadsToToolUpdateCheck) {
    startWizard();
    // Invokes clicked by name through the meta-object system, so no mouse event or layout is
    // involved.
    QMetaObject::invokeMethod(wizard_->frmMain->ImageMEE_p1ok, "clicked");
    EXPECT_FALSE(wizard_->frmMain->isVisible());
    EXPECT_TRUE(wizard_->frmStartStep->isVisible());
}

class QuitFromEachPage : public WizardTest, public ::testing::WithParamInterface<int> {};

TEST_P(QuitFromEachPage, LeavesWorkFoldersPresentAndEmpty) {
    // Files at two depths in each work folder; after the quit the folders must still exist but
    // hold nothing, apart from Tool_Temp's emptied data folder.
    folder_.write("Temp/scatter.txt", "x");
    folder_.write("Temp/sub/a.bin", "x");
    folder_.write("Tool_Temp/tmp.rar", "x");
    folder_.write("Tool_Temp/data/flag", "x");
    startWizard();
    QWidget* pages[] = {wizard_->frmMain.get(),      wizard_->frmStepOne.get(),
                        wizard_->frmStepTwo.get(),   wizard_->Form_OK.get(),
                        wizard_->frmStartStep.get(), wizard_->frmStepfour.get(),
                        wizard_->frmStepfive.get()};
    // The parameter indexes the pages in the same order as the first test's table.
    QWidget* page = pages[GetParam()];
    // Makes the page under test the shown one, as the wizard's flow would.
    shell::handOver(wizard_->frmMain.get(), page);

    QMetaObject::invokeMethod(page->findChild<QObject*>("ImageMEE_close"), "clicked");

    EXPECT_EQ(exitCode_, 0);
    EXPECT_TRUE(session().quitFlag);
    // The pages of an upgrade under way ask first (answered OK here); the others leave at once.
    const bool underWay = page == wizard_->frmStartStep.get() ||
                          page == wizard_->frmStepOne.get() || page == wizard_->frmStepTwo.get();
    // Only the three upgrade pages put a question; the other four quit without one.
    EXPECT_EQ(asked_.size(), underWay ? 1 : 0);
    // Tool_Temp keeps exactly one entry, its data folder, which itself must be empty.
    for (const char* folder : {"Temp", "Tool_Temp", "Tool_Temp/data"}) {
        const QDir dir(home(folder));
        EXPECT_TRUE(dir.exists()) << folder;
        EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                  folder == std::string("Tool_Temp") ? 1 : 0)
            << folder;
    }
    EXPECT_FALSE(wizard_->frmMain->isVisible());
}

// Range(0, 7) yields 0 to 6, one run per page.
INSTANTIATE_TEST_SUITE_P(Pages, QuitFromEachPage, ::testing::Range(0, 7));

TEST_F(WizardPages, SystemCloseOfWelcomeAsksAndCancelChangesNothing) {
    folder_.write("Temp/keep", "x");
    startWizard();
    // Cancel first: the close must ask once and leave the page, quit flag, exit code and Temp
    // untouched.
    answerDialogs(false);
    wizard_->frmMain->close();
    EXPECT_EQ(asked_, QStringList{"您确定要强行关闭在线升级工具吗？"});
    EXPECT_TRUE(wizard_->frmMain->isVisible());
    EXPECT_FALSE(session().quitFlag);
    EXPECT_FALSE(exitCode_);
    EXPECT_EQ(folder_.read("Temp/keep"), "x");

    // On the second close, OK quits with code 0 and empties Temp; asked_ now holds both questions.
    answerDialogs(true);
    wizard_->frmMain->close();
    EXPECT_EQ(asked_.size(), 2);
    EXPECT_EQ(exitCode_, 0);
    EXPECT_FALSE(wizard_->frmMain->isVisible());
    EXPECT_TRUE(QDir(home("Temp")).isEmpty());
}

TEST_F(WizardPages, SystemCloseOfPhoneCheckReturnsToWelcomeWithExitText) {
    startWizard();
    shell::handOver(wizard_->frmMain.get(), wizard_->frmStepOne.get());
    answerDialogs(false);
    wizard_->frmStepOne->close();
    EXPECT_TRUE(wizard_->frmStepOne->isVisible());
    // The phone check asks a different question from the welcome and install pages.
    EXPECT_EQ(asked_, QStringList{"确认要退出升级工具吗？"});

    answerDialogs(true);
    wizard_->frmStepOne->close();
    EXPECT_FALSE(wizard_->frmStepOne->isVisible());
    EXPECT_TRUE(wizard_->frmMain->isVisible());
    // OK on this page does not end the process: it returns to the welcome page, which shows the
    // exit caption, and exitCode_ stays empty.
    EXPECT_EQ(wizard_->frmMain->lbCaption1->text(), "正在退出在线升级工具...");
    EXPECT_FALSE(exitCode_);

    // The welcome page still starts the tool update check from that state.
    QMetaObject::invokeMethod(wizard_->frmMain->ImageMEE_p1ok, "clicked");
    EXPECT_TRUE(wizard_->frmStartStep->isVisible());
}

// OK ends the process as the welcome page's quit does; Cancel keeps the upgrade going.
TEST_F(WizardPages, SystemCloseOfInstallPageEndsTheProcessOnlyOnOk) {
    // Each round resets the recorders and builds a fresh wizard, so OK and Cancel are judged
    // apart.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        exitCode_.reset();
        asked_.clear();
        folder_.write("Temp/package.7z", "x");
        startWizard();
        shell::handOver(wizard_->frmMain.get(), wizard_->frmStepTwo.get());
        answerDialogs(ok);
        wizard_->frmStepTwo->close();
        EXPECT_EQ(asked_, QStringList{"您确定要强行关闭在线升级工具吗？"});
        EXPECT_EQ(exitCode_.has_value(), ok);
        EXPECT_EQ(wizard_->frmStepTwo->isVisible(), !ok);
        // The Temp package is removed only when the close ends the process.
        EXPECT_EQ(QFile::exists(folder_.file("Temp/package.7z")), !ok);
        // Destroyed here so the next round starts without a wizard.
        wizard_.reset();
    }
}

}  // namespace
