#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "platform/program_folder.h"
#include "scom_fixture.h"

namespace {

using phonesim::Mode;

constexpr const char* kRecordImei = "356938035643809";  // the virtual phone's own

// The records an upgrade of a ZEL Z6 left when its restore did not finish;
// withBackup: with the folder it kept.
void writeFailureRecord(const TempFolder& home, bool withBackup = true) {
    home.write("UI.ini", "[MTUI]\nZEL Z6=Z6\n");
    home.write(QStringLiteral("CalData/UPD_%1.ini").arg(kRecordImei),
               QStringLiteral("[PhoneType]\nPhoneType=ZEL Z6\n[PerVerInfo]\nPerVerInfo=V2.0\n"
                              "[IMEI1]\nIMEI1=%1\n[IMEI2]\nIMEI2=\n")
                   .arg(kRecordImei)
                   .toUtf8());
    if (withBackup)
        home.write(QStringLiteral("CalData/backup0_%1/cal_block").arg(kRecordImei), "kept");
}

int countOf(const QStringList& lines, const QString& prefix) {
    int count = 0;
    for (const QString& line : lines)
        if (line.startsWith(prefix)) ++count;
    return count;
}

TEST_F(ScomTest, PostsTheSoftwareVersionAndEndsMetaModeOnTheStopEvent) {
    bus_.plugPhone({"--preset", "full", "--model", "Z6", "--version", "V1.2"});
    launch();
    ASSERT_TRUE(processEventsUntil([this] { return !page_.identities.isEmpty(); }));
    EXPECT_EQ(page_.identities, QStringList{"Z6_V1.2"});
    EXPECT_EQ(session_->identity.text(), "Z6_V1.2");
    EXPECT_EQ(session_->phones.phoneRecord().chipType, 33u);
    EXPECT_EQ(worker_->lastResult(), 0);
    EXPECT_EQ(session_->phoneWorker.load(), worker_.data());

    // The connection stays for the backup until the stop event.
    QThread::msleep(200);
    EXPECT_EQ(bus_.phone().mode(), Mode::Meta);
    EXPECT_FALSE(worker_->isFinished());

    session_->workerStopEvent->set();
    ASSERT_TRUE(waitUntilFreed());
    EXPECT_EQ(bus_.phone().mode(), Mode::Off);
    EXPECT_EQ(session_->phoneWorker.load(), nullptr);
    const QStringList trace = bus_.trace();
    const auto at = [&trace](const QString& prefix) {
        for (int i = 0; i < trace.size(); ++i)
            if (trace[i].startsWith(prefix)) return i;
        return -1;
    };
    EXPECT_LT(at("meta_app 41"), at("meta_dll 449"));
    EXPECT_LT(at("meta_dll 449"), at("meta_dll 292"));
    EXPECT_LT(at("meta_dll 292"), at("meta_app 3 "));
    EXPECT_EQ(countOf(trace, "meta_dll 722"), 1);
}

// The check page's warning tells the owner to plug the phone in again and
// retry: the worker lets the phone go, waits while it stays plugged in, and
// reads it afresh once it was pulled out and plugged in again.
TEST_F(ScomTest, AFailedVersionReadIsTriedAgainOnceThePhoneIsPluggedInAgain) {
    bus_.plugPhone({"--model", "Z6", "--version", "V1.2"});
    bus_.setFault("version_read", "1234");
    launch();
    ASSERT_TRUE(processEventsUntil([this] { return worker_->lastResult() == 1234; }));
    EXPECT_TRUE(processEventsUntil([this] { return bus_.phone().mode() == Mode::Off; }))
        << "the phone was not let go";
    // Time for a wrong second connect to show.
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page_.identities.isEmpty());
    EXPECT_EQ(countOf(bus_.trace(), "meta_dll 722"), 1) << "connected again without a re-plug";

    bus_.clearFaults();
    bus_.unplugPhone();
    QThread::msleep(300);
    bus_.plugAgain();
    ASSERT_TRUE(processEventsUntil([this] { return !page_.identities.isEmpty(); }));
    EXPECT_EQ(page_.identities, QStringList{"Z6_V1.2"});
    stopWorker();
}

// Without a phone the worker waits round after round; either way of stopping
// it ends it once the running port wait has returned.
struct StopCase {
    const char* name;
    bool setStopEvent;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class ScomWithoutPhone : public ScomTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ScomWithoutPhone, WaitsUntilStoppedAndEndsAfterTheRunningWait) {
    launch();
    // Longer than one port wait (40 s scaled), so rounds have followed each other.
    QThread::msleep(600);
    QCoreApplication::processEvents();
    ASSERT_FALSE(worker_.isNull());
    EXPECT_TRUE(worker_->isRunning());
    EXPECT_TRUE(page_.identities.isEmpty());

    if (GetParam().setStopEvent)
        session_->workerStopEvent->set();
    else
        worker_->requestTerminate();
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_TRUE(waitUntilFreed());
    // One scaled port wait is 400 ms; the worker starts no further one.
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_EQ(session_->phoneWorker.load(), nullptr);
    EXPECT_TRUE(log_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stops, ScomWithoutPhone,
                         ::testing::Values(StopCase{"StopEvent", true},
                                           StopCase{"TerminateRequest", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A phone whose port shows but that does not answer in META mode, after an
// upgrade that failed between backup and restore.
class ScomRefusedConnect : public ScomTest {
  protected:
    ScomRefusedConnect() {
        bus_.plugPhone();
        bus_.setFault("connect", "1010");
    }
};

const QString kRepairQuestion = QStringLiteral(
    "无法检测到手机，并且在本地发现升级失败信息\n机型为:ZEL Z6\n软件版本号为：V2.0\nIMEI码为："
    "356938035643809\n请确认您的手机是否因升级失败导致不能开机！\n确认后请选择【确定】对手机进行修"
    "复"
    "！,如选择【取消】则重启在线升级工具重试升级。\n");

TEST_F(ScomRefusedConnect, AsksAfterEveryFailedConnectAndOkPostsTheRepairIdentity) {
    writeFailureRecord(home_);
    launch();
    ASSERT_TRUE(processEventsUntil([this] { return page_.identities.size() >= 2; }));
    const QStringList round = {"timers off", "ask: " + kRepairQuestion,
                               "identity: ZELfail*Z6_V2.0"};
    EXPECT_EQ(log_.mid(0, 6), round + round);
    EXPECT_GE(countOf(bus_.trace(), "meta_dll 722"), 2);
    EXPECT_TRUE(worker_->isRunning());
    EXPECT_FALSE(exitCode_);
    stopWorker();
    EXPECT_EQ(QString::fromUtf8(session_->phones.phoneRecord().imei1.data()), "356938035643809");
}

TEST_F(ScomRefusedConnect, CancelRestartsTheToolThroughToolresart) {
    writeFailureRecord(home_);
    home_.write("Temp/package.7z", "old");
    answerOk_ = false;
    launch();
    ASSERT_TRUE(processEventsUntil([this] { return exitCode_.has_value(); }));
    EXPECT_EQ(*exitCode_, 0);
    EXPECT_TRUE(session_->quitFlag);
    ASSERT_EQ(starts_.size(), 1u);
    EXPECT_EQ(starts_[0].program, platform::executableFolder() + "toolresart");
    EXPECT_TRUE(starts_[0].arguments.isEmpty());
    EXPECT_EQ(starts_[0].workingFolder, platform::programFolder());
    EXPECT_FALSE(QFile::exists(home("Temp/package.7z")));
    // The worker asks no more and ends.
    ASSERT_TRUE(waitUntilFreed());
    EXPECT_EQ(log_, (QStringList{"timers off", "ask: " + kRepairQuestion}));
    EXPECT_TRUE(page_.identities.isEmpty());
}

// A phone that answers with a blank IMEI next to a failure record; the owner declines the
// repair. The restarted tool must be able to connect to it again.
TEST_F(ScomTest, DecliningTheRepairOfAConnectedPhoneEndsMetaModeBeforeTheRestart) {
    bus_.plugPhone({"--imei1", "000000000000000", "--model", "Z6"});
    writeFailureRecord(home_);
    answerOk_ = false;
    std::optional<phonesim::Mode> modeAtRestart;
    session_->processes.startDetached = [&](const QString&, const QStringList&, const QString&) {
        modeAtRestart = bus_.phone().mode();
        return true;
    };
    launch();
    ASSERT_TRUE(processEventsUntil([&] { return modeAtRestart.has_value(); }));
    EXPECT_EQ(*modeAtRestart, phonesim::Mode::Off) << "the phone was still in META mode";
    EXPECT_EQ(log_.filter("ask: ").size(), 1);
    ASSERT_TRUE(waitUntilFreed());
}

// A phone that answers in META mode is offered only a record that is its own:
// by its IMEI, or by its model when its IMEI is blank; and only when the
// record's backup is there.
struct OwnRecordCase {
    const char* name;
    QStringList phone;
    bool withBackup;
    bool asked;
};
void PrintTo(const OwnRecordCase& c, std::ostream* out) { *out << c.name; }

class ScomOwnRecord : public ScomTest, public ::testing::WithParamInterface<OwnRecordCase> {};

TEST_P(ScomOwnRecord, IsTheOnlyRecordOffered) {
    bus_.plugPhone(GetParam().phone);
    writeFailureRecord(home_, GetParam().withBackup);
    launch();
    ASSERT_TRUE(processEventsUntil([this] { return !page_.identities.isEmpty(); }));
    EXPECT_EQ(log_.filter("ask: ").size(), GetParam().asked ? 1 : 0) << log_.join('\n').toStdString();
    EXPECT_EQ(page_.identities.first().startsWith("ZELfail*"), GetParam().asked);
    session_->workerStopEvent->set();
    ASSERT_TRUE(waitUntilFreed());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScomOwnRecord,
    ::testing::Values(
        OwnRecordCase{"ItsImeiBackAlready", {"--model", "Z6"}, true, true},
        OwnRecordCase{"AnotherImei", {"--model", "Z6", "--imei1", "35000000000000"}, true, false},
        OwnRecordCase{"BlankImeiOfItsModel", {"--model", "Z6", "--imei1", "000000000000000"},
                      true, true},
        OwnRecordCase{"BlankImeiOfAnotherModel", {"--model", "Z9", "--imei1", "000000000000000"},
                      true, false},
        OwnRecordCase{"ItsImeiWithoutTheKeptBackup", {"--model", "Z6"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two phones show their ports: the worker connects to neither and says so
// once; when one is gone it identifies the one left.
TEST_F(ScomTest, WithTwoPhonesOnTheBusConnectsToNeitherUntilOneIsGone) {
    bus_.plugPhone({"--model", "Z6", "--version", "V1.2"});
    const phonesim::Phone other = bus_.plugOtherPhone({"--model", "Z6", "--version", "V1.0"});
    launch();
    ASSERT_TRUE(processEventsUntil([this] { return !log_.isEmpty(); }));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(log_, QStringList{"ask: " + meta::Scom::kMorePhonesText});
    EXPECT_EQ(countOf(bus_.trace(), "meta_dll 722"), 0);
    EXPECT_TRUE(page_.identities.isEmpty());

    bus_.unplugOtherPhone();
    ASSERT_TRUE(processEventsUntil([this] { return !page_.identities.isEmpty(); }));
    EXPECT_EQ(page_.identities, QStringList{"Z6_V1.2"});
    EXPECT_EQ(other.stateNumber("meta_sessions"), 0);
    stopWorker();
}

TEST_F(ScomRefusedConnect, WithoutAFailureRecordRetriesWithoutAsking) {
    launch();
    ASSERT_TRUE(processEventsUntil([this] { return countOf(bus_.trace(), "meta_dll 722") >= 3; }));
    EXPECT_TRUE(log_.isEmpty());
    EXPECT_EQ(worker_->lastResult(), 1010);
}

}  // namespace
