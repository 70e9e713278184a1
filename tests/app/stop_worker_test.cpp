#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/frmmain.h"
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

}  // namespace
