#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/frmmain.h"
#include "app/frmstep5.h"
#include "app/ok_wnd.h"
#include "flash/installpage/frmstep2.h"
#include "server/frmstep1.h"
#include "shell/frmstep4.h"
#include "shell/imagemee.h"
#include "shell/quit_sequence.h"
#include "shell/session.h"
#include "support/event_wait.h"
#include "wizard_fixture.h"

namespace {

// A phone worker that ends only when asked, like the real one.
class FakeWorker : public shell::PhoneWorker {
  public:
    void hold() override { ++holds; }
    void release() override { --holds; }
    void requestTerminate() override {
        std::lock_guard lock(mutex_);
        ++terminateRequests;
        ended_.notify_all();
    }
    void waitUntilEnded() override {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return terminateRequests > 0; });
        ++waits;
    }
    bool waitUntilEndedWithin(std::chrono::milliseconds limit) override {
        std::unique_lock lock(mutex_);
        const bool ended = ended_.wait_for(lock, limit, [this] { return terminateRequests > 0; });
        ++waits;
        return ended;
    }
    std::atomic<int> holds{0};
    int terminateRequests = 0;
    int waits = 0;

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
};

using StopWorkerRequest = WizardTest;

TEST_F(StopWorkerRequest, StopsTheWorkerOnceAndLaterRequestsDoNothing) {
    startWizard();
    FakeWorker worker;
    session().phoneWorker = &worker;

    shell::requestStopWorker(session());
    ASSERT_TRUE(processEventsUntil([this] { return session().workerStopped.load(); }));
    EXPECT_TRUE(session().workerStopEvent->isSet());
    // The stopper frees itself once it has ended.
    ASSERT_TRUE(processEventsUntil([this] { return !wizard_->frmMain->stopperThread(); }));

    shell::requestStopWorker(session());
    QCoreApplication::processEvents();
    EXPECT_FALSE(wizard_->frmMain->stopperThread());
    EXPECT_EQ(worker.terminateRequests, 1);
    EXPECT_EQ(worker.waits, 1);
    EXPECT_EQ(worker.holds, 0);  // every hold released
    EXPECT_TRUE(wizard_->frmMain->isVisible());
    EXPECT_FALSE(exitCode_);
    session().phoneWorker = nullptr;  // as the real worker does once it has ended
}

TEST_F(StopWorkerRequest, WithoutAWorkerOnlySetsTheStoppedFlag) {
    startWizard();
    shell::requestStopWorker(session());
    ASSERT_TRUE(processEventsUntil([this] { return session().workerStopped.load(); }));
    EXPECT_FALSE(session().workerStopEvent->isSet());
    EXPECT_TRUE(processEventsUntil([this] { return !wizard_->frmMain->stopperThread(); }));
}

// Runs take as the window's event loop runs a press, and gives the code the loop ended
// with; -1 when it was not ended within a few seconds.
int endOfEventLoop(const std::function<void()>& take) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, take);
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(-1); });
    return loop.exec();
}

// Every way out of the tool lets the phone go first: the worker is told to stop
// and has ended (so META mode is over and the port free) before the process
// ends, so that the next start finds the phone without a re-plug.
TEST_F(StopWorkerRequest, EveryWayOutLetsThePhoneGoBeforeTheProcessEnds) {
    struct WayOut {
        const char* name;
        std::function<void(shell::Wizard&)> take;
        // The process ends as main returns, once the event loop has ended, rather than at once.
        bool endsTheEventLoop = false;
    };
    const auto click = [](QWidget* page, const char* button) {
        QMetaObject::invokeMethod(page->findChild<TImageMEE*>(button), "clicked");
    };
    const WayOut waysOut[] = {
        {"retry on the failure page",
         [](shell::Wizard& w) { w.frmStepfour->ImageMEE_againClick(); }},
        {"exit on the failure page",
         [](shell::Wizard& w) { w.frmStepfour->ImageMEE_p1nextClick(); }},
        {"close on the failure page",
         [&](shell::Wizard& w) { click(w.frmStepfour.get(), "ImageMEE_close"); }},
        {"exit on the unrecoverable page",
         [](shell::Wizard& w) { w.frmStepfive->ImageMEE_p1nextClick(); }},
        {"done on the success page", [](shell::Wizard& w) { w.Form_OK->ImageMEE_p1doneClick(); }},
        {"exit without an offer", [](shell::Wizard& w) { w.frmStepOne->ImageMEE_p1nextClick(); }},
        {"cancel of the offer", [](shell::Wizard& w) { w.frmStepOne->ImageMEE_p1cancelClick(); }},
        {"close of the install page, confirmed",
         [&](shell::Wizard& w) { click(w.frmStepTwo.get(), "ImageMEE_close"); }},
        {"system close of the welcome page, confirmed",
         [](shell::Wizard& w) { w.frmMain->close(); }},
        {"close of the welcome page",
         [&](shell::Wizard& w) { click(w.frmMain.get(), "ImageMEE_close"); }},
        // Last: once the event loop has been ended, no later one of this process runs.
        {"the tool update handed to rellick",
         [](shell::Wizard& w) {
             w.session.quitFlag = true;  // set as the update's download completed
             shell::endNormally(w.session);
         },
         true},
    };
    for (const WayOut& wayOut : waysOut) {
        SCOPED_TRACE(wayOut.name);
        startWizard();
        session().processes.startDetached = [](const QString&, const QStringList&, const QString&) {
            return true;
        };
        FakeWorker worker;
        session().phoneWorker = &worker;
        bool phoneLetGoFirst = false;
        const auto processEnds = [&](int code) {
            exitCode_ = code;
            phoneLetGoFirst = session().workerStopEvent->isSet() && worker.terminateRequests == 1 &&
                              worker.waits == 1;
        };
        session().terminator = processEnds;
        if (wayOut.endsTheEventLoop)
            processEnds(endOfEventLoop([&] { wayOut.take(*wizard_); }));
        else
            wayOut.take(*wizard_);
        EXPECT_EQ(exitCode_, 0);
        EXPECT_TRUE(phoneLetGoFirst);
        session().phoneWorker = nullptr;
        wizard_.reset();
        exitCode_.reset();
    }
}

}  // namespace
