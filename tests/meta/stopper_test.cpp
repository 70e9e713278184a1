#include <QCoreApplication>
#include <QPointer>

#include "app/frmmain.h"
#include "meta/scom.h"
#include "scom_fixture.h"
#include "shell/quit_sequence.h"
#include "virtual_phone.h"
#include "wizard_fixture.h"

namespace {

// The stop-worker request of a page, through the welcome page's stopper
// thread, with or without a phone on the bus.
class StopWorkerRequest : public WizardTest, public ::testing::WithParamInterface<bool> {
  protected:
    bool phonePlugged() const { return GetParam(); }

    VirtualBus bus_;
    QStringList log_;
    CheckPageProbe page_{log_};
};

TEST_P(StopWorkerRequest, EndsTheWorkerThroughTheStopperAndLeavesNoThreadAtQuit) {
    if (phonePlugged()) bus_.plugPhone();
    startWizard();
    QPointer<meta::Scom> worker = meta::Scom::launch(session(), {&page_, [] {}});
    if (phonePlugged()) {
        ASSERT_TRUE(processEventsUntil([this] { return !page_.identities.isEmpty(); }));
    } else {
        QThread::msleep(100);
    }

    shell::requestStopWorker(session());
    // Taken as soon as the welcome page has started it: the page lets go of it at quit.
    QCoreApplication::sendPostedEvents(wizard_->frmMain.get(), shell::StopWorkerEvent::kType);
    const QPointer<QThread> stopper = wizard_->frmMain->stopperThread();
    ASSERT_TRUE(stopper);
    ASSERT_TRUE(processEventsUntil([this] { return session().workerStopped.load(); }));
    EXPECT_TRUE(processEventsUntil([&worker] { return worker.isNull(); }));
    EXPECT_EQ(session().phoneWorker.load(), nullptr);
    if (phonePlugged()) {
        EXPECT_EQ(bus_.phone().mode(), phonesim::Mode::Off);
    }

    shell::QuitSequence(session());
    EXPECT_EQ(exitCode_, 0);
    // It is deleted only once it has finished.
    EXPECT_TRUE(processEventsUntil([&stopper] { return stopper.isNull(); }));
}

INSTANTIATE_TEST_SUITE_P(Bus, StopWorkerRequest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "PhoneConnected" : "NoPhone");
                         });

}  // namespace
