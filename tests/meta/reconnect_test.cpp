#include "meta/reconnect.h"

#include "flash/brom_api.h"
#include "meta/meta_link.h"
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

    EXPECT_TRUE(meta::reconnect(*session_));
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

    EXPECT_FALSE(meta::reconnect(*session_));
    EXPECT_EQ(bus_.trace().filter("Wait_USB_ComPort timeout").size() - waitsBefore, 6);
    EXPECT_EQ(calls("meta_dll").count("722"), 1);
}

TEST_F(AfterTheWorker, ReconnectGivesUpOnAPhoneThatKeepsRefusingTheConnect) {
    bus_.plugPhone();
    runWorkerUntilStopped();
    bus_.setFault("connect", "1011");
    const int connectsBefore = calls("meta_dll").count("722");

    EXPECT_FALSE(meta::reconnect(*session_));
    EXPECT_EQ(calls("meta_dll").count("722") - connectsBefore, 6);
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

    EXPECT_TRUE(meta::releaseHandles(*session_, &da, &auth));
    EXPECT_EQ(calls("brom").mid(before), (QStringList{"33", "26", "134", "130", "130"}));
    EXPECT_EQ(session_->sla.handle(), 0);
    EXPECT_TRUE(bus_.trace().last().endsWith("-> 0")) << bus_.trace().last().toStdString();
}

}  // namespace
