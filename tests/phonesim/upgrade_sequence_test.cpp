// One whole upgrade against a virtual phone: the program's connect, backup, restore and
// flash callbacks, with the flash library driven in the order the flash thread drives it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <memory>

#include "chiplib/chip_libraries.h"
#include "chiplib/usbport.h"
#include "core/bus.h"
#include "flash/flashthread/boot_rom_pulldown.h"
#include "flash/flashthread/oxford_bridge.h"
#include "meta/backup.h"
#include "meta/meta_link.h"
#include "phone_bench.h"
#include "shell/session.h"

namespace {

using meta::ChipStatus;
using namespace flash_progress;

// Everything the suite's tests read, filled once by runUpgrade: the phone's identity and digests
// before the upgrade, the flash progress and status, registers read right after the META connect,
// and the phonesim state and trace at the end. flashStatus stays -1 if runUpgrade returns before
// the flash.
struct UpgradeRun {
    QString imei1, imei2, calDigest, nvramDigest, protectedDigest;  // before the upgrade
    QString versionAfterFlash;
    flash_progress::Progress progress;
    ChipStatus flashStatus = -1;
    QStringList registersDuringConnect;
    QString stateAfter;
    QStringList trace;
};

// These report callbacks accept every report by returning 0 and keep nothing.
ChipStatus onFormatReport(const void*, void*) { return 0; }
ChipStatus onDaReport(std::uint32_t, void*) { return 0; }
ChipStatus onNotice(void*) { return 0; }
// Hands the com handle the library opened to flash::oxfordPowerOn, using a platform::Clock.
ChipStatus onComInit(std::intptr_t comHandle, void*) {
    return flash::oxfordPowerOn(comHandle, platform::Clock{});
}
// The context is the address of bootResult.bootStage, so the word passed on is whatever the
// library has stored there at the time of the call.
ChipStatus onBootRomStage(std::uintptr_t link, std::uintptr_t target, void* stageWord) {
    return flash::pullDownAtBootRomStage(link, target, *static_cast<std::uint32_t*>(stageWord));
}

// Open, send and close run in that order. Each status is a non-fatal expectation, so a failed open
// still goes on to try the send and the close.
void copyToPhone(meta::MetaHandle h, const char* phonePath, const QString& pcPath) {
    meta::PhoneFileRecord record;
    EXPECT_EQ(meta::metaOpenPhoneFile(h, phonePath, 1, &record, 0), 0);
    EXPECT_EQ(meta::metaSendPcFile(h, record.phoneFile(), pcPath.toUtf8(), 0, 0, 0), 0);
    EXPECT_EQ(meta::metaClosePhoneFile(h, &record, 0), 0);
}

class UpgradeSequence : public ::testing::Test {
  protected:
    // The whole upgrade runs once for the suite, and each TEST_F only inspects run_, so the tests
    // need no order among themselves. A failed assertion inside runUpgrade returns from it and
    // leaves later fields at their defaults.
    static void SetUpTestSuite() {
        bench_ = std::make_unique<PhoneBench>();
        run_ = std::make_unique<UpgradeRun>();
        runUpgrade(*bench_, *run_);
    }
    static void TearDownTestSuite() {
        // run_ is released before bench_, so the bench's temporary folder goes last.
        run_.reset();
        bench_.reset();
    }

    static void runUpgrade(PhoneBench& bench, UpgradeRun& run);

    static std::unique_ptr<PhoneBench> bench_;
    static std::unique_ptr<UpgradeRun> run_;
};

std::unique_ptr<PhoneBench> UpgradeSequence::bench_;
std::unique_ptr<UpgradeRun> UpgradeSequence::run_;

// Records the untouched phone, then plays the program's steps in order: META connect on the
// worker's session, version check, flash-library preparation, backup, end of META mode, flash on
// the boot-ROM port, restore, file copies and release. The flash-library calls are spelled out
// here instead of coming from prepareFlash and flash, because the trace tests compare this exact
// call sequence.
void UpgradeSequence::runUpgrade(PhoneBench& bench, UpgradeRun& run) {
    const phonesim::Phone phone = bench.phone();
    run.imei1 = phone.calText("imei1");
    run.imei2 = phone.calText("imei2");
    run.calDigest = phone.calibrationDigest();
    run.nvramDigest = phone.nvramDigest();
    run.protectedDigest = phone.protectedDigest();

    // Welcome page, then the phone worker: authentication handle, META handle.
    startChipLibraries();
    // Set for the session created just below, and unset once the release is done.
    qputenv("KESTRUP_HOME", bench.path("program").toUtf8());
    shell::Session session;
    ASSERT_TRUE(session.sla.create());
    ASSERT_TRUE(session.metaHandle.obtain());
    const meta::MetaHandle h = session.metaHandle.handle();
    std::uint32_t port = 0;
    ASSERT_EQ(bench.waitForPort(&port), 0);
    // Port 3 is where the PhoneBench constructor plugged the phone.
    ASSERT_EQ(port, 3u);
    std::uint32_t chipType = 0;
    ASSERT_EQ(meta::connectInMetaMode(session.metaLink(), port, &chipType), 0);
    // The chip type from the connect is stored on the phone record, which Backup and Restore
    // receive.
    session.phones.phoneRecord().chipType = chipType;
    // These are the five registers ConnectBootsThePhoneWithTheFiveWords checks, in the same order.
    // One that cannot be read shows as ffff, because values are printed in lower-case hex.
    for (const std::uint32_t address :
         {0x810C0058u, 0x810C005Cu, 0x810C0000u, 0x810C0008u, 0x810C0010u})
        run.registersDuringConnect
            << QString::number(phone.registerValue(address).value_or(0xFFFF), 16);
    meta::VersionRecord version;
    ASSERT_EQ(meta::appReadVersion(h, 5000, &version), 0);
    // The preset firmware version, read before anything is flashed.
    EXPECT_STREQ(version.softwareVersion, "A1_V1.0");

    // Preparation of the flash library.
    phonesim::PackageOptions package;
    package.secureRo = true;
    package.custPara = true;
    const QString scatter = bench.writePackage(package);
    PhoneBench::Flash f;
    brom::bromCreateDownloadHandle(&f.download);
    brom::bromCreateDaHandle(&f.da);
    brom::bromCreateReadBackHandle(&f.readBack);
    brom::bromCreateAuthHandle(&f.auth);
    brom::bromCreateSpareHandle(&f.spare);
    brom::bromSetDownloadPacketLength(f.download, 1024);
    brom::bromSetReadBackPacketLength(f.readBack, 1024);
    brom::bromSetProjectIdCheck(f.download, 1);
    // The inner block closes both QFiles, which flushes the stub DA (2048 bytes) and
    // authentication (64 bytes) files before the library loads them.
    QDir().mkpath(bench.path("auth"));
    {
        QFile da(bench.path("auth/MTK_AllInOne_DA.bin"));
        da.open(QIODevice::WriteOnly);
        da.write(QByteArray(2048, 'D'));
        QFile auth(bench.path("auth/TEST_AUTH_MTK.auth"));
        auth.open(QIODevice::WriteOnly);
        auth.write(QByteArray(64, 'A'));
    }
    const QByteArray daPath = bench.path("auth/MTK_AllInOne_DA.bin").toUtf8();
    ASSERT_EQ(brom::bromLoadDa(f.da, daPath, 1), 0);
    ASSERT_EQ(brom::bromLoadAuthFile(f.auth, bench.path("auth/TEST_AUTH_MTK.auth").toUtf8()), 0);
    ASSERT_EQ(brom::bromAddReadBackItem(f.readBack, "ROM_0", 0, 0x100), 0);
    brom::bromEnableReadBackItem(f.readBack, 0, 1);
    brom::bromSetReadBackFlag(f.readBack, 0, 0);
    brom::bromSetDownloadPacketLength(f.download, 1024);
    brom::bromSetReadBackPacketLength(f.readBack, 1024);
    ASSERT_EQ(brom::bromLoadDa(f.da, daPath, 1), 0);
    ASSERT_EQ(brom::bromLoadScatter(f.download, scatter.toUtf8()), 0);
    brom::bromApplyScatterOptions(f.download, scatter.toUtf8(), 3, 1);
    std::uint32_t flags = 0;
    std::uint16_t count = 0;
    // The array size and the capacity passed to bromReadImageTable are the same constant.
    brom::ImageRecord images[brom::kImageTableCapacity];
    ASSERT_EQ(brom::bromReadImageSetFlags(f.download, &flags), 0);
    // Both flags are set because the package was written with secureRo and custPara.
    EXPECT_EQ(flags, brom::kSecureRoAllowed | brom::kCustParaAllowed);
    ASSERT_EQ(brom::bromReadImageCount(f.download, &count), 0);
    // Three images: BOOTLOADER comes first and the last has index 2.
    ASSERT_EQ(count, 3);
    ASSERT_EQ(brom::bromReadImageTable(f.download, images, brom::kImageTableCapacity), 0);
    EXPECT_STREQ(images[0].name, "BOOTLOADER");
    EXPECT_EQ(images[2].index, 2);
    brom::ImageRecord loader;
    ASSERT_EQ(brom::bromReadBootLoaderRecord(f.download, &loader), 0);
    brom::bromAdjustNorBootLoader(f.download, 0, 0);
    brom::bromReadImageSetFlags(f.download, &flags);
    brom::DaRecord daRecord;
    ASSERT_EQ(brom::bromCheckDa(f.da, &daRecord, 1), 0);
    // bromCheckDa reports the path of the DA file loaded above.
    EXPECT_STREQ(daRecord.path, daPath.constData());
    const std::uint32_t zero = 0;
    brom::bromSetImageOptionWord(f.download, &zero);
    std::uint32_t hasLoader = 0;
    ASSERT_EQ(brom::bromHasBootLoader(f.download, &hasLoader), 0);
    EXPECT_EQ(hasLoader, 1u);
    brom::ImageRecord changed;
    char buffer[512];
    ASSERT_EQ(brom::bromCheckImages(f.download, &changed, buffer, 1), 0);

    // Backup on the worker's connection, then the worker ends META mode.
    EXPECT_TRUE(meta::Backup(session.metaLink(), session.phones.phoneRecord(), 1,
                             bench.databasePath(), "A1", "V2.0")
                    .complete());
    // META mode ends here, before the flash is marked started and the port is waited for again.
    meta::endMetaMode(h);
    ASSERT_TRUE(meta::markFlashStarted(session.phones.phoneRecord()));

    // Flash on the boot-ROM port.
    ASSERT_EQ(bench.waitForPort(&port), 0);
    brom::ComSetting com;
    // Only the low 8 bits of the port reach the com setting.
    com.port = static_cast<std::uint8_t>(port);
    auto boot = std::make_unique<brom::BootArgument>();
    brom::BootResult bootResult;
    brom::FlashArgument flash;
    brom::FlashResult flashResult;
    std::int32_t stop = 0;
    boot->comInit = onComInit;
    boot->bootRomStage = onBootRomStage;
    // Ties onBootRomStage to bootResult.bootStage, so the callback reads the stage the library
    // recorded.
    boot->bootRomStageContext = &bootResult.bootStage;
    boot->authHandle = f.auth;
    boot->challengeEntry1 = meta::challengeEntry1();
    boot->challengeEntry2 = meta::challengeEntry2();
    boot->daHandle = f.da;
    boot->daStart = onStart<0>;
    boot->daStartContext = &run.progress;
    boot->daProgress = onBytes<0>;
    boot->daProgressContext = &run.progress;
    boot->daReport = onDaReport;
    boot->preProcess = onNotice;
    flash.downloadHandle = f.download;
    flash.bootLoaderStart = onStart<1>;
    flash.bootLoaderStartContext = &run.progress;
    flash.bootLoaderProgress = onBytes<1>;
    flash.bootLoaderProgressContext = &run.progress;
    flash.firmwareStart = onStart<2>;
    flash.firmwareStartContext = &run.progress;
    flash.firmwareProgress = onBytes<2>;
    flash.firmwareProgressContext = &run.progress;
    flash.parameterStart = onStart<3>;
    flash.parameterStartContext = &run.progress;
    flash.parameterProgress = onPercent<3>;
    flash.parameterProgressContext = &run.progress;
    // Both format switches are on, and the stage-order test expects a format stage between
    // parameter and postprocess.
    flash.formatSwitch[0] = flash.formatSwitch[1] = 1;
    // Format begin has its own signature, so onFormatStart records the format start entry with -1
    // itself.
    flash.formatBegin = onFormatStart;
    flash.formatBeginContext = &run.progress;
    flash.formatProgress = onPercent<4>;
    flash.formatProgressContext = &run.progress;
    flash.formatReport = onFormatReport;
    flash.postProcessNotice = onNotice;
    flash.postProcessStart = onStart<5>;
    flash.postProcessStartContext = &run.progress;
    flash.postProcessProgress = onPercent<5>;
    flash.postProcessProgressContext = &run.progress;
    run.flashStatus =
        brom::bromFlashRun(&com, boot.get(), &bootResult, &flash, &flashResult, &stop);
    ASSERT_EQ(run.flashStatus, 0);

    // Reconnect and restore, data copy, end of META mode, release.
    EXPECT_TRUE(meta::Restore(session.metaLink(), session.phones.phoneRecord(), 1));
    ASSERT_EQ(meta::appReadVersion(h, 5000, &version), 0);
    run.versionAfterFlash = QString::fromUtf8(version.softwareVersion);
    QFile test(bench.path("test.txt"));
    test.open(QIODevice::WriteOnly);
    // The file ends in CRLF, and the copied file on the phone is compared byte for byte.
    test.write("test file of the tool\r\n");
    test.close();
    // Copies a data file from the unpacked package and the new test file onto the phone's C and D
    // drives.
    copyToPhone(h, "C:\\store\\x.jar", bench.path("Temp/config/qq2010/x.jar"));
    copyToPhone(h, "D:\\test.txt", bench.path("test.txt"));
    meta::endMetaMode(h);
    brom::bromUnloadDa(f.da);
    brom::bromDestroyDaHandle(&f.da);
    brom::bromUnloadAuth(f.auth);
    brom::bromDestroyAuthHandle(&f.auth);
    session.sla.destroy();
    qunsetenv("KESTRUP_HOME");

    // State and trace are taken after the release, so they include every call above.
    run.stateAfter = bench.phonesim({"state", bench.phoneFolder()});
    run.trace = bench.phonesim({"trace", bench.phoneFolder()}).split('\n', Qt::SkipEmptyParts);
}

// Same lookup as in the CLI tests: the text after "key: " on the first matching line, or empty.
QString stateValue(const QString& state, const QString& key) {
    for (const QString& line : state.split('\n'))
        if (line.startsWith(key + ": ")) return line.mid(key.size() + 2);
    return {};
}

TEST_F(UpgradeSequence, ConnectBootsThePhoneWithTheFiveWords) {
    // Register values read right after the connect, in hex, in the order they were collected.
    EXPECT_EQ(run_->registersDuringConnect, QStringList({"2", "80", "430e", "0", "0"}));
}

// A -1 entry opens a stage. Every later percent must belong to the open stage and never go down;
// the std::map default of 0 is the floor for a stage's first percent. All six stages must appear
// in order and end at 100.
TEST_F(UpgradeSequence, FlashCallbacksComeInStageOrderAndReachHundred) {
    QStringList stages;
    std::map<QString, int> last;
    for (const auto& [stage, percent] : run_->progress) {
        if (percent < 0) {
            stages << stage;
            continue;
        }
        ASSERT_FALSE(stages.isEmpty());
        EXPECT_EQ(stages.last(), stage);
        EXPECT_GE(percent, last[stage]) << stage.toStdString();
        last[stage] = percent;
    }
    EXPECT_EQ(stages,
              QStringList({"da", "bootloader", "firmware", "parameter", "format", "postprocess"}));
    for (const QString& stage : stages) EXPECT_EQ(last[stage], 100) << stage.toStdString();
}

// The flash blanks these values (see protected_data_test), so finding the digests and IMEIs equal
// to those recorded beforehand shows that the restore brought them back. Mode off comes from the
// last endMetaMode.
TEST_F(UpgradeSequence, PhoneHasTheNewVersionAndItsOwnParametersBack) {
    EXPECT_EQ(run_->versionAfterFlash, "A1_V2.0");
    const QString& state = run_->stateAfter;
    EXPECT_EQ(stateValue(state, "version"), "A1_V2.0");
    EXPECT_EQ(stateValue(state, "mode"), "off");
    EXPECT_EQ(stateValue(state, "imei1"), run_->imei1);
    EXPECT_EQ(stateValue(state, "imei2"), run_->imei2);
    EXPECT_EQ(stateValue(state, "calibration digest"), run_->calDigest);
    EXPECT_EQ(stateValue(state, "nvram digest"), run_->nvramDigest);
    EXPECT_EQ(stateValue(state, "protected data"), run_->protectedDigest);
    EXPECT_TRUE(state.contains("file: C:\\store\\x.jar"));
    EXPECT_TRUE(state.contains("file: D:\\test.txt"));
    QFile copied(bench_->phoneFolder() + "/fs/D/test.txt");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "test file of the tool\r\n");
    EXPECT_TRUE(QFile::exists(bench_->phoneFolder() + "/flash/ROM"));
    EXPECT_TRUE(QFile::exists(bench_->phoneFolder() + "/flash/CUST_PARA"));
}

// The calls of one kind, as "library ordinal", in trace order.
QStringList calls(const QStringList& trace, const QStringList& libraries) {
    QStringList found;
    for (const QString& line : trace) {
        const QStringList words = line.split(' ');
        if (words.size() >= 2 && libraries.contains(words[0])) found << words[0] + ' ' + words[1];
    }
    return found;
}

// True when expected occurs in calls in this order, other calls between.
bool inOrder(const QStringList& calls, const QStringList& expected, QString* missing) {
    int at = 0;
    for (const QString& call : expected) {
        while (at < calls.size() && calls[at] != call) ++at;
        if (at == calls.size()) {
            *missing = call;
            return false;
        }
        ++at;
    }
    return true;
}

TEST_F(UpgradeSequence, TraceShowsTheMetaCallsInLifecycleOrder) {
    // Repeated entries such as the two meta_dll 722 calls must occur that many times, in this
    // order.
    const QStringList expected = {"meta_dll 78",  "meta_dll 183", "meta_dll 130", "meta_dll 722",
                                  "meta_app 41",  "meta_app 6",   "meta_app 14",  "meta_dll 873",
                                  "meta_dll 883", "meta_dll 449", "meta_dll 292", "meta_app 3",
                                  "meta_dll 722", "meta_dll 875", "meta_app 37",  "meta_dll 148",
                                  "meta_dll 154", "meta_dll 149", "meta_dll 449", "meta_dll 292",
                                  "meta_app 3"};
    QString missing;
    EXPECT_TRUE(inOrder(calls(run_->trace, {"meta_dll", "meta_app"}), expected, &missing))
        << missing.toStdString();
}

TEST_F(UpgradeSequence, TraceShowsTheFlashCallsInLifecycleOrder) {
    // brom 47 and brom 48 appear twice, so the trace must hold each of them at both points.
    const QStringList expected = {
        "brom 4",  "brom 13",  "brom 25", "brom 34",  "brom 129", "brom 117", "brom 47",
        "brom 48", "brom 92",  "brom 32", "brom 133", "brom 39",  "brom 53",  "brom 106",
        "brom 47", "brom 48",  "brom 32", "brom 15",  "brom 52",  "brom 144", "brom 16",
        "brom 51", "brom 123", "brom 50", "brom 144", "brom 27",  "brom 66",  "brom 112",
        "brom 17", "brom 60",  "brom 10", "brom 33",  "brom 26",  "brom 134", "brom 130"};
    QString missing;
    EXPECT_TRUE(inOrder(calls(run_->trace, {"brom"}), expected, &missing)) << missing.toStdString();
}

TEST_F(UpgradeSequence, TraceRecordsArgumentsAndResults) {
    // Exact lines: the connect's port and chip, a register value, the database call's result, and
    // the flash run's port with all six stage callbacks registered.
    EXPECT_TRUE(run_->trace.contains("meta_dll 722 port=3 chip=33 -> 0"));
    EXPECT_TRUE(run_->trace.contains("brom 60 0x810C0000=0x430E -> 0"));
    EXPECT_TRUE(run_->trace.contains("meta_app 6 database_A1_V2.0 -> 79"));
    EXPECT_TRUE(run_->trace.contains(
        "brom 10 port=3 da,bootloader,firmware,parameter,format,postprocess -> 0"));
}

}  // namespace
