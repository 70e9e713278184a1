/*
 * Tests the autopilot against a full wizard. The fixture builds the pages, hands them with options
 * to an Autopilot whose report lines collect in lines_, and shows the welcome page. Each test then
 * runs the event loop until an expected line appears or time runs out. The tests cover page
 * changes, message-box answers, label and progress reports, the exit report, event-loop lag
 * reports, choosing a firmware version, and page pictures.
 */
#include "app/autopilot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include "app/frmmain.h"
#include "loopback_peer.h"
#include "selfupdate/frmstart.h"
#include "server/frmstep1.h"
#include "shell/session.h"
#include "support/event_wait.h"
#include "wizard_fixture.h"

namespace {

class AutopilotTest : public WizardTest {
  protected:
    // The report sink only appends, so tests read back the lines in the order the autopilot
    // produced them.
    void fly(shell::AutopilotOptions options = {}) {
        buildWizard();
        const auto pages = wizard_->pages();
        autopilot_ = std::make_unique<shell::Autopilot>(
            session(), std::vector<shell::WizardPage*>(pages.begin(), pages.end()), options,
            [this](const QString& line) { lines_.append(line); });
        wizard_->frmMain->show();
    }

    // Pumps events in 20 ms slices for up to 5 s, because the autopilot works from the event loop.
    // The final contains decides the result even when time ran out.
    bool waitForLine(const QString& line) {
        QElapsedTimer timer;
        timer.start();
        while (!lines_.contains(line) && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return lines_.contains(line);
    }

    // The autopilot holds the session and raw page pointers, so it is destroyed before the fixture
    // tears the wizard down.
    void TearDown() override {
        autopilot_.reset();
        WizardTest::TearDown();
    }

    std::unique_ptr<shell::Autopilot> autopilot_;
    QStringList lines_;
};

TEST_F(AutopilotTest, PressesTheWelcomeStartButtonOnceThePageIsShown) {
    fly();
    ASSERT_TRUE(waitForLine("page frmStartStep"));
    // The first line names the welcome page itself, before the autopilot pressed its forward
    // button.
    EXPECT_EQ(lines_.first(), "page frmMain");
    EXPECT_FALSE(wizard_->frmMain->isVisible());
    EXPECT_TRUE(wizard_->frmStartStep->isVisible());
}

TEST_F(AutopilotTest, AnswersBoxesOkUnlessTheyHoldTheCancelText) {
    // The first option is the cancel text: any box whose text contains it is answered Cancel, and
    // every other box is answered OK.
    fly({QStringLiteral("强行关闭"), {}, {}});
    EXPECT_FALSE(session().dialogs.askOkCancel("在线升级", "您确定要强行关闭在线升级工具吗？"));
    EXPECT_TRUE(session().dialogs.askOkCancel("在线升级", "确认要退出升级工具吗？"));
    session().dialogs.showWarning("ZEL在线升级工具", "在线升级工具升级失败，\n请重新升级!");
    session().dialogs.showMessage("Fail", "Create authentication handle fail");
    EXPECT_TRUE(lines_.contains("box 在线升级: 您确定要强行关闭在线升级工具吗？ -> Cancel"));
    EXPECT_TRUE(lines_.contains("box 在线升级: 确认要退出升级工具吗？ -> OK"));
    // A newline inside box text is reported as a backslash and n, which keeps each report on one
    // line.
    EXPECT_TRUE(lines_.contains("box ZEL在线升级工具: 在线升级工具升级失败，\\n请重新升级! -> OK"));
    EXPECT_TRUE(lines_.contains("box Fail: Create authentication handle fail -> OK"));
}

TEST_F(AutopilotTest, ReportsChangedTextsOfVisibleLabelsAndNewPercentages) {
    fly();
    ASSERT_TRUE(waitForLine("page frmStartStep"));
    wizard_->frmMain->lbCaption1->setText("正在退出在线升级工具...");  // on a hidden page
    // The autopilot looks every 50 ms: five looks would have found it.
    EXPECT_FALSE(
        processEventsUntil([this] { return !lines_.filter("text lbCaption1").isEmpty(); }, 250));
    // The duplicate 5 tests that only a changed percentage makes a new line.
    emit wizard_->frmStartStep->progressShown(5);
    emit wizard_->frmStartStep->progressShown(5);
    emit wizard_->frmStartStep->progressShown(6);

    wizard_->frmStartStep->hide();
    wizard_->frmMain->showExitText();
    ASSERT_TRUE(waitForLine("text lbCaption1: 正在退出在线升级工具..."));
    // The repeated 5 was reported once, and in order before the 6.
    EXPECT_EQ(lines_.filter("progress").join(','), "progress 5,progress 6");
    // The label appears in exactly one line, so its change made while its page was hidden was
    // never reported on its own.
    EXPECT_EQ(lines_.filter("lbCaption1").size(), 1);
}

TEST_F(AutopilotTest, ReportsTheEndOfTheProcessOnce) {
    fly();
    QMetaObject::invokeMethod(wizard_->frmMain->ImageMEE_close, "clicked");
    // Closing the welcome page ends the process with code 0 through the fixture's exit hook, and
    // the autopilot's last line records it.
    EXPECT_EQ(exitCode_, 0);
    EXPECT_EQ(lines_.last(), "exit 0");
    // A second exit report adds no line.
    autopilot_->reportExit(0);
    EXPECT_EQ(lines_.filter("exit").size(), 1);
}

// A block of the event loop is reported with the page shown, and the longest one before exit.
TEST_F(AutopilotTest, ReportsBlocksOfTheEventLoopAndTheLongestBeforeExit) {
    shell::AutopilotOptions readingLong;
    // A long settle time keeps the autopilot from moving on, so the welcome page stays the page
    // named in each lag line.
    readingLong.settleMs = 60000;
    fly(readingLong);
    // The two timers block the loop for 150 ms and then 400 ms; the 40 ms tolerance allows for
    // timer and scheduling jitter.
    QTimer::singleShot(50, [] { QThread::msleep(150); });
    QTimer::singleShot(300, [] { QThread::msleep(400); });
    processEventsUntil([] { return false; }, 900);
    const QStringList lags = lines_.filter(QRegularExpression("^lag \\d+ frmMain$"));
    ASSERT_EQ(lags.size(), 2) << lines_.join('\n').toStdString();
    EXPECT_NEAR(lags[0].section(' ', 1, 1).toInt(), 150, 40);
    EXPECT_NEAR(lags[1].section(' ', 1, 1).toInt(), 400, 40);

    // The exit report is preceded by a "lag max" line; its third word holds the longest block,
    // here the 400 ms one.
    autopilot_->reportExit(0);
    ASSERT_GE(lines_.size(), 2);
    EXPECT_EQ(lines_.last(), "exit 0");
    EXPECT_NEAR(lines_[lines_.size() - 2].section(' ', 2, 2).toInt(), 400, 40)
        << lines_[lines_.size() - 2].toStdString();
    EXPECT_TRUE(lines_[lines_.size() - 2].startsWith("lag max "));
}

TEST_F(AutopilotTest, ChoosesTheVersionNamedInTheEnvironmentOnThePhoneCheckPage) {
    // Two local servers answer the list request and the upgrade request, and the settings file
    // points the tool at their ports.
    LoopbackPeer list("HTTP/1.1 200 OK\r\n\r\nlV2_3&V2_5&V2_7&");
    LoopbackPeer upgrade("HTTP/1.1 200 OK\r\n\r\n3");  // no package: the page stays
    folder_.write("Kestrup.ini",
                  QStringLiteral("[SERVER]\nList=127.0.0.1:%1\nUpgrade=127.0.0.1:%2\n")
                      .arg(list.port())
                      .arg(upgrade.port())
                      .toUtf8());
    qputenv("KESTRUP_AUTOPILOT", "1");
    qputenv("KESTRUP_AUTOPILOT_VERSION", "V2_5");
    qputenv("KESTRUP_AUTOPILOT_SETTLE_MS", "0");
    // The variables are removed right after reading, before any assertion can end the test, so
    // they never leak into later tests.
    const auto options = shell::AutopilotOptions::fromEnvironment();
    for (const char* name :
         {"KESTRUP_AUTOPILOT", "KESTRUP_AUTOPILOT_VERSION", "KESTRUP_AUTOPILOT_SETTLE_MS"})
        qunsetenv(name);
    ASSERT_TRUE(options);

    fly(*options);
    TfrmStepOne& page = *wizard_->frmStepOne;
    shell::handOver(wizard_->frmMain.get(), &page);
    page.tmrThread.stop();  // the phone is reported by hand
    // The phone is reported as A1 on V2_1. The list offers V2_3, V2_5 and V2_7, and the autopilot
    // must pick V2_5, which the environment names.
    page.OnPhoneIdentity("A1_V2_1");
    // checkState 3 is the state this test waits for once the upgrade request has been answered.
    ASSERT_TRUE(processEventsUntil([&page] { return page.checkState == 3; }, 5000));
    EXPECT_EQ(page.Cbbchssf->currentText().toStdString(), "V2_5");
    // The request the upgrade server received carries the chosen version.
    EXPECT_NE(upgrade.received().find("&upvnum=V2_5&t=file "), std::string::npos);
}

TEST_F(AutopilotTest, PicturesEachPageWhenShownAndWhenSettledInOrder) {
    // The second option is a pictures folder; each page gets a numbered picture when shown and
    // another when settled.
    fly({{}, folder_.file("shots"), {}});
    ASSERT_TRUE(waitForLine("page frmStartStep"));
    QElapsedTimer timer;
    timer.start();
    QStringList shots;
    while (shots.size() < 4 && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Listing by name sorts the files, and the number prefix makes that order the order of
        // taking.
        shots = QDir(folder_.file("shots")).entryList({"*.png"}, QDir::Files, QDir::Name);
    }
    EXPECT_EQ(shots, QStringList({"001-frmMain-shown.png", "002-frmMain-settled.png",
                                  "003-frmStartStep-shown.png", "004-frmStartStep-settled.png"}));
}

}  // namespace
