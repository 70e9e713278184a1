/*
 * Tests the flash stage of the upgrade: the helpers that turn a percentage into progress-bar steps
 * and copy prepared flash settings into the library's records, then the tboot_1 flash thread run
 * end to end against a simulated phone on the test bus. The FlashThread fixture plugs a phone,
 * unpacks a package into Temp, then connects and prepares the flash library as the install page
 * leaves it. flash() launches the thread with a page link whose callbacks log every text, bar step
 * and end page. Tests inject bus faults, compare the phone's protected-data digest before and
 * after, and count boot-ROM flash calls in the bus trace. For repair cases they start the tool
 * again to see the next run recover.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <utility>

#include "core/package.h"
#include "flash/flashsettings.h"
#include "flash/flashthread/flash_records.h"
#include "flash/flashthread/progress_display.h"
#include "flash/flashthread/tboot_1.h"
#include "platform/ini_file.h"
#include "scom_fixture.h"
#include "support/build_tree.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace {

using flash::BarStep;
using flash::tboot_1;
using phonesim::Mode;

// Steps are equal when both the bar width and the label match; the progress tests compare whole
// steps with it.
bool operator==(const BarStep& a, const BarStep& b) {
    return a.barWidth == b.barWidth && a.label == b.label;
}

// For a border of 226, 50 percent gives a bar of 113, half the border, and 94 gives 212; these and
// 0 come out as a single step. 97 and 100 both give seven steps that end 219 wide with label 99,
// and a border of 300 still ends at 220 for 94.
TEST(ProgressDisplay, BarAndLabelFollowThePercentAndCreepPastNinetyFour) {
    struct Case {
        int percent;
        int border;
        BarStep last;
        std::size_t steps;
    };
    const Case cases[] = {
        {50, 226, {113, 50}, 1}, {0, 226, {0, 0}, 1},      {94, 226, {212, 94}, 1},
        {97, 226, {219, 99}, 7}, {100, 226, {219, 99}, 7}, {94, 300, {220, 94}, 1},
        {-5, 226, {-1, -5}, 1},
    };
    // ASSERT stops a case whose step count is wrong before back() is read, for instance from an
    // empty vector.
    for (const Case& c : cases) {
        const std::vector<BarStep> steps = flash::progressSteps(c.percent, c.border);
        ASSERT_EQ(steps.size(), c.steps) << c.percent;
        EXPECT_TRUE(steps.back() == c.last)
            << c.percent << ": " << steps.back().barWidth << "/" << steps.back().label;
    }
    // Past 94 the first step holds the label at 94 with a bar of 219, and the next narrows the bar
    // to 214, still at 94.
    const std::vector<BarStep> creep = flash::progressSteps(97, 226);
    EXPECT_TRUE(creep.front() == (BarStep{219, 94}));
    EXPECT_TRUE(creep[1] == (BarStep{214, 94}));
    // The finishing steps start at a bar of 220 and end at 227 with label 100, one past the 226
    // border used above.
    EXPECT_TRUE(flash::finishingSteps().back() == (BarStep{227, 100}));
    EXPECT_EQ(flash::finishingSteps().front().barWidth, 220);
}

// The expectations also pin values this test never sets in the preparation, such as baud-rate
// index 4, valueAt18524 of 8 and valueAt208 of 8000.
TEST(FlashRecords, TakeTheFlashSettingsAndTheImageSet) {
    flash::FlashPreparation prepared;
    prepared.settings.comPort = 7;
    prepared.settings.daHandle = 11;
    prepared.settings.authHandle = 12;
    prepared.settings.formatAfterDownloadOption = 3;
    // NAND is chosen, so the format range must come from nandFormat (0x100, 0x200) and not from
    // norFormat.
    prepared.settings.imageSetKind = flash::kNandImageSet;
    prepared.settings.nandFormat = {0x100, 0x200};
    prepared.settings.norFormat = {0x300, 0x400};
    // Only bank 1 is given: bank 0's pointer must stay null, and bank 1's must point at 0xABCD.
    prepared.settings.emiBanks[1] = {false, 0xABCD};
    prepared.settings.fullSyncCount = 3;
    prepared.node.downloadHandle = 21;
    prepared.node.gpsEnabled = 1;
    prepared.node.gpsResetPin = 5;
    // currentNode points at the node whose download handle and GPS values the expectations check.
    prepared.currentNode = &prepared.node;
    int context = 0;
    flash::FlashCallbacks callbacks{};
    callbacks.context = &context;
    auto records = std::make_unique<flash::FlashRecords>();

    flash::fillFlashRecords(*records, prepared, callbacks);

    EXPECT_EQ(records->com.port, 7);
    EXPECT_EQ(records->com.baudRateIndex, 4u);
    EXPECT_EQ(records->boot.daHandle, 11);
    EXPECT_EQ(records->boot.authHandle, 12);
    EXPECT_EQ(records->boot.emiBank0, nullptr);
    ASSERT_NE(records->boot.emiBank1, nullptr);
    EXPECT_EQ(*records->boot.emiBank1, 0xABCDu);
    // The boot-ROM stage context points into this records object's own bootResult, so it stays
    // valid only while the object stays where it is; the COM-init context is the caller's
    // callbacks.context.
    EXPECT_EQ(records->boot.bootRomStageContext, &records->bootResult.bootStage);
    EXPECT_EQ(records->boot.comInitContext, &context);
    EXPECT_EQ(records->boot.fullSyncCount, 3);
    EXPECT_EQ(records->boot.valueAt18524, 8u);
    EXPECT_EQ(records->flash.downloadHandle, 21);
    // Format option 3 sets the first format switch and clears the second.
    EXPECT_EQ(records->flash.formatSwitch[0], 1u);
    EXPECT_EQ(records->flash.formatSwitch[1], 0u);
    EXPECT_EQ(records->flash.formatStart, 0x100u);
    EXPECT_EQ(records->flash.formatLength, 0x200u);
    EXPECT_EQ(records->flash.gpsEnabled, 1u);
    EXPECT_EQ(records->flash.gpsPins[1], 5u);
    EXPECT_EQ(records->flash.valueAt204, 1u);
    EXPECT_EQ(records->flash.valueAt208, 8000);
}

// A phone worker holding the META connection, the package unpacked in Temp
// and the flash library prepared, as the install page leaves them; then the
// flash thread with a page that logs what it is asked to show.
class FlashThread : public ScomTest {
  protected:
    // The phone and the files in home must be in place before connecting, since the preparation
    // loads the download agent and the package's scatter file.
    void prepare(const QStringList& phoneOptions, const phonesim::PackageOptions& package = {}) {
        bus_.plugPhone(phoneOptions);
        installPackage(package);
        connectAndPrepare();
    }

    void installPackage(const phonesim::PackageOptions& package) {
        // Both agent files go under home's auth folder, and the INI then names the auth file by
        // its full path.
        for (const char* file : {"auth/MTK_AllInOne_DA.bin", "auth/TEST_AUTH_MTK.auth"}) {
            QDir().mkpath(home("auth"));
            QFile::copy(build_tree::programsFolder() + file, home(file));
        }
        platform::IniFile settings(home("Kestrup.ini"));
        ASSERT_TRUE(settings.writeString("FORM", "AUTH_File", home("auth/TEST_AUTH_MTK.auth")));
        QDir().mkpath(home("Temp"));
        // writePackageTree reports a problem as text; an empty string means the tree was written.
        ASSERT_EQ(phonesim::writePackageTree(home("Temp"), package), QString());
        // This test.txt is the file the upgrade test later expects to find on the phone's D drive.
        home_.write("test.txt", "test");
    }

    void connectAndPrepare() {
        launch();
        // The page lists an identity once the phone is connected, so the preparation starts only
        // with the META connection up.
        ASSERT_TRUE(processEventsUntil([this] { return !page_.identities.isEmpty(); }));
        session_->phones.phoneRecord().dataCopyFlag = 1;  // as the check page sets it
        // The four preparation calls run in this order on a worker thread.
        runOffMainThread([this] {
            flash::ReadFlashSettings(*session_);
            flash::LoadDownloadAgent(*session_, flash::downloadAgentPath());
            flash::LoadPackageScatter(*session_);
            flash::AdjustFirstImage(*session_);
        });
        // Every later flash() relies on these calls having set a current node.
        ASSERT_NE(session_->flash.currentNode, nullptr);
    }

    void runOffMainThread(const std::function<void()>& work) {
        std::unique_ptr<QThread> thread(QThread::create(work));
        // Waiting in 10 ms slices with processEvents keeps the main thread's event loop turning,
        // so anything the work hands to the main thread is served while it runs.
        thread->start();
        while (!thread->wait(10)) QCoreApplication::processEvents();
    }

    // Runs the flash thread to its end; the page it ended on.
    QString flash(const QString& phoneType = "A1") {
        // Each page callback records into shown_, bars_ or end_ instead of drawing; 226 is the
        // border the progress test uses.
        flash::FlashPageLink link;
        link.page = &page_;
        link.borderWidth = 226;
        link.showInstalling = [this] { shown_.append("installing"); };
        link.showBar = [this](int width, int label) { bars_.push_back({width, label}); };
        link.showCopyCount = [this](int copied, int total) {
            shown_.append(QStringLiteral("copy %1/%2").arg(copied).arg(total));
        };
        link.showSuccess = [this] { end_ = "success"; };
        link.showUnrecoverable = [this] { end_ = "unrecoverable"; };
        // An empty reason leaves end_ as plain retry, which the unplug test expects.
        link.showRetry = [this](const QString& reason) { end_ = "retry" + reason; };
        link.showNotice = [this](const QString& text) { shown_.append("notice " + text); };
        // This takes the first database* entry in Temp; with none, value(0) is empty and the
        // thread gets the bare Temp path.
        const QString database = QDir(home("Temp")).entryList({"database*"}).value(0);
        QPointer<tboot_1> thread =
            tboot_1::launch(*session_, link, {home("Temp/") + database, phoneType, "V1.0"});
        // The QPointer turns null when the thread object is destroyed, which marks the end of the
        // run; up to 60 seconds are allowed.
        EXPECT_TRUE(processEventsUntil([&] { return thread.isNull(); }, 60000));
        EXPECT_TRUE(waitUntilFreed());
        // exchange returns the end page and clears it, so a second run in the same test starts
        // from empty; a run that reached no end page returns an empty string.
        return std::exchange(end_, {});
    }

    QString protectedData() const { return bus_.phone().protectedDigest(); }
    // A UPD_ file in CalData is the record a failed restore leaves for the next start.
    bool failureRecordKept() const { return !QDir(home("CalData")).entryList({"UPD_*"}).isEmpty(); }

    // Each boot-ROM call 10 in the bus trace counts as one flash run.
    int flashRuns() const { return bus_.trace().filter(QRegularExpression("^brom 10 ")).size(); }

    QStringList shown_;
    std::vector<BarStep> bars_;
    QString end_;
};

// Success must leave the protected digest unchanged, put the new software on the phone, end META
// mode, show the install text first, and finish on a bar of 227 with label 100, the last finishing
// step.
TEST_F(FlashThread, UpgradesThePhoneAndKeepsItsParameters) {
    prepare({"--preset", "full"});
    const QString before = bus_.phone().protectedDigest();

    EXPECT_EQ(flash(), "success");
    EXPECT_EQ(bus_.phone().protectedDigest(), before);
    EXPECT_EQ(bus_.phone().setting("software"), "A1_V2.0");
    EXPECT_EQ(bus_.phone().mode(), Mode::Off);  // META mode ended
    EXPECT_EQ(shown_.first(), "installing");
    EXPECT_TRUE(shown_.contains("copy 0/2"));
    EXPECT_EQ(shown_.last(), "copy 3/3");
    ASSERT_FALSE(bars_.empty());
    EXPECT_TRUE(bars_.back() == (BarStep{227, 100}));
    EXPECT_TRUE(QFile::exists(bus_.phoneFolder() + "/fs/D/test.txt"));
}

// Another phone plugged in while the identified one is held in META mode:
// once that one shows its boot-ROM port, two ports show, and neither phone
// is flashed.
TEST_F(FlashThread, AnotherPhoneAtTheBootRomWaitStopsBeforeTheFlash) {
    prepare({"--preset", "full"});
    const QString before = protectedData();
    const phonesim::Phone other = bus_.plugOtherPhone({"--imei1", "35000000000000"});
    const QString otherBefore = other.protectedDigest();

    // The retry text names the extra phone, and zero runs means no boot-ROM flash call went out.
    EXPECT_EQ(flash(), "retry" + tboot_1::kAnotherPhoneText);
    EXPECT_EQ(flashRuns(), 0);
    EXPECT_EQ(protectedData(), before);
    EXPECT_EQ(other.protectedDigest(), otherBefore);
    EXPECT_EQ(other.stateNumber("flashes"), 0);
}

// A phone type containing 583 is left in META mode after success, where A1 ends Off.
TEST_F(FlashThread, ModelsWith583StayInMetaMode) {
    prepare({"--preset", "basic"});
    EXPECT_EQ(flash("ZEL583"), "success");
    EXPECT_EQ(bus_.phone().mode(), Mode::Meta);
}

// An upgrade that stopped between backup and restore leaves a phone without
// its parameters; started again, the tool offers the repair and brings them
// back from what the first run saved.
TEST_F(FlashThread, ARestoreThatFailedIsRepairedOnTheNextStart) {
    prepare({"--preset", "full"});
    const QString before = protectedData();
    // Fault 1011 on reconnect stops the run after the backup: the protected data has changed and
    // the UPD_ record is kept.
    bus_.setFault("reconnect", "1011");
    ASSERT_EQ(flash(), "retry" + tboot_1::kRestoreFailedText);
    ASSERT_NE(protectedData(), before);
    ASSERT_TRUE(failureRecordKept());

    bus_.clearFaults();
    // The second start must find the record, mark the phone with the ZELfail*A1_ identity, and
    // after success restore the digest and drop the record.
    startAgain();
    connectAndPrepare();
    EXPECT_TRUE(page_.identities.first().startsWith("ZELfail*A1_"));
    EXPECT_EQ(flash(), "success");
    EXPECT_EQ(protectedData(), before);
    EXPECT_FALSE(failureRecordKept());
}

TEST_F(FlashThread, APhoneUnpluggedDuringTheFlashIsRepairedOnTheNextStart) {
    prepare({"--preset", "full"});
    const QString before = protectedData();
    // Unplugging at boot-ROM call 10 leaves damaged firmware and a retry with no reason text.
    bus_.setFault("unplug_at", "brom:10");
    ASSERT_EQ(flash(), "retry");
    ASSERT_EQ(bus_.phone().stateValue("firmware"), "damaged");

    bus_.clearFaults();
    bus_.plugAgain();
    startAgain();
    connectAndPrepare();
    // The next start must ask with this text before the repair flash succeeds.
    EXPECT_TRUE(log_.filter("ask: ").first().contains("无法检测到手机"));
    EXPECT_EQ(flash(), "success");
    EXPECT_EQ(protectedData(), before);
    EXPECT_FALSE(failureRecordKept());
}

// Records whose kept folder is gone offer no repair; the phone, blank after
// the flash, cannot be backed up either, so it is not flashed again.
TEST_F(FlashThread, ARecordWithoutItsSavedFolderIsNeverUsed) {
    prepare({"--preset", "full"});
    bus_.setFault("reconnect", "1011");
    ASSERT_EQ(flash(), "retry" + tboot_1::kRestoreFailedText);
    // Removing every backup* folder leaves the UPD_ record without its saved data.
    for (const QFileInfo& folder : QDir(home("CalData")).entryInfoList({"backup*"}))
        QDir(folder.filePath()).removeRecursively();

    bus_.clearFaults();
    startAgain();
    connectAndPrepare();
    // Runs are counted from here, since the first run already made one.
    const int runsBefore = flashRuns();
    EXPECT_FALSE(session_->phones.phoneRecord().repairing);
    EXPECT_EQ(flash(), "retry" + tboot_1::kBackupFailedText);
    // No repair is offered, the backup of the blank phone fails, and no new boot-ROM flash call is
    // made.
    EXPECT_EQ(flashRuns(), runsBefore);
}

// Each scenario gives the bus faults to set, whether the package carries a boot loader, and the
// expected end page and flash-run count.
struct FailureCase {
    const char* name;
    QStringList faults;  // key, value pairs
    bool bootLoader;     // the image set has a boot loader
    QString page;
    int flashRuns;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FlashThreadFailure : public FlashThread, public ::testing::WithParamInterface<FailureCase> {};

// Each failure ends on the page that matches what the phone can still do.
TEST_P(FlashThreadFailure, EndsOnThePageThatMatchesThePhone) {
    const FailureCase& c = GetParam();
    phonesim::PackageOptions package;
    package.bootLoader = c.bootLoader;
    prepare({"--preset", "full"}, package);
    // Faults come as key, value pairs; the i + 1 bound ignores an odd trailing key.
    for (int i = 0; i + 1 < c.faults.size(); i += 2) bus_.setFault(c.faults[i], c.faults[i + 1]);

    EXPECT_EQ(flash(), c.page);
    EXPECT_EQ(flashRuns(), c.flashRuns);
}

// The lambda names each instantiated test after the case's name, so the names must stay unique
// identifiers. A boot loader stopped at 37 percent is unrecoverable, the same kind of stop without
// one can be retried, and faults before the flash give zero runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashThreadFailure,
    ::testing::Values(
        FailureCase{"BootLoaderPartlyWritten",
                    {"flash_stage", "bootloader", "flash_percent", "37"},
                    true,
                    "unrecoverable",
                    1},
        FailureCase{"NoBootLoaderInTheSet",
                    {"flash_stage", "firmware", "flash_percent", "40"},
                    false,
                    "retry",
                    1},
        FailureCase{"NoBootRomPort", {"no_brom_port", "1"}, true, "retry", 0},
        FailureCase{
            "NothingSaved", {"app_open", "1050"}, true, "retry" + tboot_1::kBackupFailedText, 0},
        FailureCase{"RestoreRefused",
                    {"reconnect", "1011"},
                    true,
                    "retry" + tboot_1::kRestoreFailedText,
                    1}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
