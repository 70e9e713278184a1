/*
 * Runs the first wizard page end to end with its real phone worker. A virtual bus supplies a
 * plugged phone, and a local upgrade server serves a small catalog at the list and upgrade
 * addresses that Kestrup.ini names. The test checks three things. The worker starts no sooner than
 * the scaled start delay. The phone's identity reaches the page's label, the session's phone
 * record and the page's upgrade record. Choosing an offered version hands over to the install
 * page, with the package address the server gives.
 */
#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/frmmain.h"
#include "catalog_fixture.h"
#include "flash/installpage/frmstep2.h"
#include "server/frmstep1.h"
#include "shell/session.h"
#include "support/event_wait.h"
#include "support/timer_phase.h"
#include "upgrade_server.h"
#include "virtual_phone.h"
#include "wizard_fixture.h"

namespace {

// The page with its real phone worker, a virtual phone and kestrup-server.
class PhoneCheckWithAPhone : public WizardTest {
  protected:
    void SetUp() override {
        WizardTest::SetUp();
        writeSmallCatalog(catalog_);
        ASSERT_TRUE(server_.start());
        // Written only after the server has started, because its port is known only then.
        folder_.write("Kestrup.ini",
                      QStringLiteral("[SERVER]\nList=127.0.0.1:%1\nUpgrade=127.0.0.1:%1\n")
                          .arg(server_.port())
                          .toUtf8());
    }

    void TearDown() override {
        // The worker is stopped before the base teardown: its stop event is set, it is asked to
        // end and is waited for, and then events are pumped until the session drops its pointer,
        // so no worker outlives the wizard.
        if (wizard_) {
            if (session().workerStopEvent) session().workerStopEvent->set();
            if (shell::PhoneWorker* worker = session().phoneWorker.load()) {
                worker->requestTerminate();
                worker->waitUntilEnded();
            }
            processEventsUntil([this] { return !session().phoneWorker.load(); });
        }
        WizardTest::TearDown();
    }

    TfrmStepOne& page() { return *wizard_->frmStepOne; }

    TempFolder catalog_;
    upgrade_server::UpgradeServer server_{catalog_.path().toStdString()};
    VirtualBus bus_;
};

TEST_F(PhoneCheckWithAPhone, APluggedPhoneIsReadAfterTheStartDelayAndItsPackageFound) {
    bus_.plugPhone({"--model", "A1", "--version", "V2_1"});
    startWizard();
    // Half a second, well above the 20 ms under which every timer is precise.
    session().clock = platform::Clock(0.5);
    // At factor 0.5 the 1000 ms start delay is 500 ms, the floor that both elapsed-time checks
    // below use.
    const qint64 startDelay = session().clock.scaled(std::chrono::milliseconds(1000)).count();
    waitUntilCoarseTimersComeEarly();
    QElapsedTimer sinceShow;
    sinceShow.start();
    shell::handOver(wizard_->frmMain.get(), &page());
    // The first check: the worker must not exist before the start delay has passed since the page
    // was shown.
    ASSERT_TRUE(processEventsUntil([this] { return session().phoneWorker.load() != nullptr; }));
    EXPECT_GE(sinceShow.elapsed(), startDelay) << "the worker started early";
    ASSERT_TRUE(processEventsUntil([this] { return !page().lbbanbenhao->text().isEmpty(); }));
    EXPECT_GE(sinceShow.elapsed(), startDelay);
    EXPECT_EQ(page().lbbanbenhao->text(), "V2_1");
    EXPECT_EQ(session().phones.phoneRecord().model, "A1");
    // A1 is expected to be a data-copy model, as "A1_V2" is in the identity table of the text
    // helpers.
    EXPECT_EQ(session().phones.phoneRecord().dataCopyFlag, 1);
    EXPECT_EQ(page().upgrade().version, "V2_1");

    // checkState is 1 while the check runs; 2 means versions are on offer.
    ASSERT_TRUE(processEventsUntil([this] { return page().checkState != 1; }));
    ASSERT_EQ(page().checkState, 2);
    // V2_3 must be among the versions the small catalog offers above the phone's V2_1.
    ASSERT_TRUE(page().selectOption("V2_3"));
    QMetaObject::invokeMethod(page().ImageMEEUpd, "clicked");
    ASSERT_TRUE(processEventsUntil([this] { return wizard_->frmStepTwo->isVisible(); }));
    // The address is built from the test server's own port and the chosen model and version.
    EXPECT_EQ(wizard_->frmStepTwo->upgrade().packageUrl,
              QStringLiteral("http://127.0.0.1:%1/packages/A1/V2_3/pkg.7z").arg(server_.port()));
    EXPECT_TRUE(wizard_->frmStepTwo->isVisible());
    EXPECT_EQ(wizard_->frmStepTwo->lbbanbenhao->text(), "V2_1") << "from the upgrade record";
    // The worker holds the phone in META mode for the install page.
    EXPECT_TRUE(session().phoneWorker.load());
}

}  // namespace
