#include "meta/reconnect.h"

#include <QThread>
#include <atomic>
#include <memory>

#include "chiplib/brom_api.h"
#include "meta/meta_link.h"
#include "meta/port_wait.h"
#include "meta/release.h"
#include "scom_fixture.h"

namespace {

using phonesim::Mode;

// After the backup the flash thread sets the stop event; the worker ends META
// mode and the phone, flashed meanwhile, shows its port again.
class AfterTheWorker : public ScomTest {
  protected:
    void runWorkerUntilStopped() {
        launch();
        ASSERT_TRUE(processEventsUntil([this] { return !page_.identities.isEmpty(); }));
        session_->workerStopEvent->set();
        ASSERT_TRUE(waitUntilFreed());
        ASSERT_EQ(bus_.phone().mode(), Mode::Off);
        session_->phones.phoneRecord().chipType = 0;
    }

    QStringList calls(const QString& library) const {
        QStringList found;
        for (const QString& line : bus_.trace())
            if (line.startsWith(library + ' ')) found.append(line.section(' ', 1, 1));
        return found;
    }
};

TEST_F(AfterTheWorker, ReconnectConnectsAgainOnTheSameHandle) {
    bus_.plugPhone({"--preset", "full"});
    runWorkerUntilStopped();

    EXPECT_TRUE(meta::reconnect(session_->metaLink(), session_->phones.phoneRecord()));
    EXPECT_EQ(bus_.phone().mode(), Mode::Meta);
    EXPECT_EQ(bus_.phone().stateNumber("meta_sessions"), 2);
    EXPECT_EQ(session_->phones.phoneRecord().chipType, 33u);
    meta::endMetaMode(session_->metaHandle.handle());
}

TEST_F(AfterTheWorker, ReconnectGivesUpAfterSixPortWaits) {
    bus_.plugPhone();
    bus_.setFault("no_brom_port", "1");
    runWorkerUntilStopped();
    const int waitsBefore = bus_.trace().filter("Wait_USB_ComPort timeout").size();

    EXPECT_FALSE(meta::reconnect(session_->metaLink(), session_->phones.phoneRecord()));
    EXPECT_EQ(bus_.trace().filter("Wait_USB_ComPort timeout").size() - waitsBefore, 6);
    EXPECT_EQ(calls("meta_dll").count("722"), 1);
}

TEST_F(AfterTheWorker, ReconnectGivesUpOnAPhoneThatKeepsRefusingTheConnect) {
    bus_.plugPhone();
    runWorkerUntilStopped();
    bus_.setFault("connect", "1011");
    const int connectsBefore = calls("meta_dll").count("722");

    EXPECT_FALSE(meta::reconnect(session_->metaLink(), session_->phones.phoneRecord()));
    EXPECT_EQ(calls("meta_dll").count("722") - connectsBefore, 6);
}

TEST_F(AfterTheWorker, APortWaitCountsEveryPhoneThatShowsItsPort) {
    bus_.plugPhone();
    runWorkerUntilStopped();
    meta::prepareUsbPortDetection();
    const meta::PortWait one = meta::waitForPhonePort(nullptr);
    EXPECT_TRUE(one.onePhone());
    EXPECT_EQ(one.port, 3u);

    bus_.plugOtherPhone();
    const meta::PortWait two = meta::waitForPhonePort(nullptr);
    EXPECT_TRUE(two.morePhones());
    EXPECT_EQ(two.phones, 2u);
    EXPECT_FALSE(two.onePhone());
}

// A wait that ends before its round of the bus closes (a busy machine makes
// the first look outlast a short wait) still saw the phone: the worker's wait
// for an unplug must not take it for gone.
TEST_F(AfterTheWorker, AWaitEndedBeforeItsRoundClosedStillSawThePort) {
    bus_.plugPhone();
    runWorkerUntilStopped();
    meta::prepareUsbPortDetection();
    const meta::PortWait cutShort = meta::waitForPhonePort(nullptr, std::chrono::milliseconds(0));
    EXPECT_NE(cutShort.status, 0);
    EXPECT_FALSE(cutShort.onePhone());
    EXPECT_TRUE(cutShort.anyPortShown());

    bus_.unplugPhone();
    EXPECT_FALSE(meta::waitForPhonePort(nullptr, std::chrono::milliseconds(0)).anyPortShown());
}

// Another phone shows its port when the flashed phone is to be reconnected:
// the reconnect says so, waits until it is gone and connects to none but ours.
TEST_F(AfterTheWorker, ReconnectWaitsForAnotherPhoneToGo) {
    bus_.plugPhone();
    runWorkerUntilStopped();
    const phonesim::Phone other = bus_.plugOtherPhone({"--imei1", "35000000000000"});
    QStringList notices;
    std::atomic<bool> told{false};
    std::atomic<bool> connected{false};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        connected = meta::reconnect(session_->metaLink(), session_->phones.phoneRecord(),
                                    [&](const QString& text) {
                                        notices << text;
                                        told = true;
                                    });
    }));
    thread->start();
    ASSERT_TRUE(processEventsUntil([&] { return told.load(); }));
    QThread::msleep(200);
    EXPECT_FALSE(thread->isFinished()) << "the reconnect went on with two phones on the bus";
    bus_.unplugOtherPhone();
    ASSERT_TRUE(thread->wait(20000));

    EXPECT_TRUE(connected);
    EXPECT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices.value(0).startsWith(QStringLiteral("检测到另一部手机")));
    EXPECT_EQ(notices.value(1), QString());
    EXPECT_EQ(bus_.phone().mode(), Mode::Meta);
    EXPECT_EQ(other.stateNumber("meta_sessions"), 0);
    meta::endMetaMode(session_->metaHandle.handle());
}

// Only another phone is there when the flashed one should come back: it answers
// with an IMEI that is not ours, is let go and is never taken for ours.
TEST_F(AfterTheWorker, ReconnectLetsGoOfAPhoneWithAnotherImei) {
    bus_.plugPhone();
    runWorkerUntilStopped();
    meta::storeImei(session_->phones.phoneRecord().imei1, "356938035643809");
    bus_.unplugPhone();
    const phonesim::Phone other = bus_.plugOtherPhone({"--imei1", "35000000000000"});

    EXPECT_FALSE(meta::reconnect(session_->metaLink(), session_->phones.phoneRecord()));
    EXPECT_EQ(other.mode(), Mode::Off);
    EXPECT_GE(other.stateNumber("meta_sessions"), 1);
}

TEST_F(AfterTheWorker, ReleaseFreesTheFlashHandlesThenTheSessionsAuthentication) {
    bus_.plugPhone();
    runWorkerUntilStopped();
    ASSERT_NE(session_->sla.handle(), 0);
    brom::BromHandle da = 0;
    brom::BromHandle auth = 0;
    ASSERT_EQ(brom::bromCreateDaHandle(&da), 0);
    ASSERT_EQ(brom::bromCreateAuthHandle(&auth), 0);
    const int before = calls("brom").size();

    EXPECT_TRUE(meta::releaseHandles(session_->metaLink(), &da, &auth));
    EXPECT_EQ(calls("brom").mid(before), (QStringList{"33", "26", "134", "130", "130"}));
    EXPECT_EQ(session_->sla.handle(), 0);
    EXPECT_TRUE(bus_.trace().last().endsWith("-> 0")) << bus_.trace().last().toStdString();
}

}  // namespace
