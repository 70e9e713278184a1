// Every fault of the virtual phone gives the failure the program expects.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "chiplib/usbport.h"
#include "core/bus.h"
#include "core/status.h"
#include "meta/meta_link.h"
#include "phone_bench.h"

namespace {

namespace st = phonesim::status;
using Scenario = std::function<std::int32_t(PhoneBench&)>;

// One row of the fault table: the name becomes the test's name, the faults are set on a fresh
// bench before the scenario runs, and the scenario's returned status must equal expected.
struct FaultCase {
    const char* name;
    // Entries are read two at a time, so a trailing key without a value is skipped rather than
    // set.
    QStringList faults;  // key, value, key, value ...
    Scenario scenario;
    std::int32_t expected;
};

// Handle creation is expected to succeed, but the connect status is returned rather than checked,
// so cases that fault the connect see that status as their result.
std::int32_t connected(PhoneBench& bench) {
    EXPECT_EQ(bench.obtainHandle(), 0);
    return bench.waitAndConnect();
}

// Connect, end META mode and flash the default package.
std::int32_t flashed(PhoneBench& bench, PhoneBench::Progress* progress = nullptr) {
    // Stands in when the caller passes no progress, so flash always receives a valid pointer.
    PhoneBench::Progress ignored;
    EXPECT_EQ(connected(bench), 0);
    bench.endMetaMode();
    // The connect here must succeed; only the status of the flash itself reaches the caller.
    const auto prepared = bench.prepareFlash(bench.writePackage({}));
    return bench.flash(prepared, progress ? progress : &ignored);
}

// Both values are static because the record holds a pointer into folder's bytes, which must
// outlive this call. Each call rewrites them with the current bench's path, so a reference kept
// from an earlier call sees the latest one.
const meta::FolderRecord& folderRecord(PhoneBench& bench) {
    static QByteArray folder;
    static meta::FolderRecord record;
    folder = bench.path("backup").toUtf8();
    record = meta::FolderRecord{"BACKUP.INI", folder.constData(), 0, 1};
    return record;
}

// Connect and the folder save with the IMEI location (873).
std::int32_t saveFolder(PhoneBench& bench, std::int32_t* saved) {
    // Receives the saved count when the caller passes null, so the save call always gets a valid
    // out pointer.
    std::int32_t ignored = 0;
    EXPECT_EQ(connected(bench), 0);
    return meta::metaSaveFolderBackup(bench.handle(), &folderRecord(bench),
                                      saved ? saved : &ignored);
}

// The status of creating the handle is not checked; the case fails or passes on the scatter load
// alone, as the busy and silent-refusal cases need.
std::int32_t loadScatter(PhoneBench& bench) {
    brom::BromHandle download = 0;
    brom::bromCreateDownloadHandle(&download);
    const QString scatter = bench.writePackage({});
    return brom::bromLoadScatter(download, scatter.toUtf8());
}

// Writes a seven-byte file at the bench's file.bin path and hands that path to the given load
// call. The same helper therefore drives both the DA and the authentication-file loads through
// their own create call.
std::int32_t loadFile(PhoneBench& bench,
                      const std::function<std::int32_t(brom::BromHandle, const char*)>& load,
                      const std::function<std::int32_t(brom::BromHandle*)>& create) {
    brom::BromHandle handle = 0;
    create(&handle);
    const QString path = bench.path("file.bin");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("content");
    file.close();
    return load(handle, path.toUtf8());
}

// Fixes the third argument at 1 so bromLoadDa fits the two-argument load signature that loadFile
// expects.
std::int32_t loadDa(brom::BromHandle h, const char* path) { return brom::bromLoadDa(h, path, 1); }

// Built once on first use and kept for the process, since the test instantiation reads it through
// ValuesIn.
const std::vector<FaultCase>& cases() {
    static const std::vector<FaultCase> table = {
        {"ConnectRefused", {"connect", "1010"}, connected, 1010},
        {"ConnectRefusedOnlyTwice",
         {"connect", "1010", "connect_count", "2"},
         [](PhoneBench& b) {
             // With connect_count 2 the refusal answers only twice: this connect and the next one
             // return 1010, and the third returns kOk.
             EXPECT_EQ(connected(b), 1010);
             EXPECT_EQ(b.waitAndConnect(), 1010);
             return b.waitAndConnect();
         },
         st::kOk},
        {"VersionReadFails",
         {"version_read", "7"},
         [](PhoneBench& b) {
             EXPECT_EQ(connected(b), 0);
             meta::VersionRecord version;
             return meta::appReadVersion(b.handle(), 5000, &version);
         },
         7},
        {"NoBootRomPort",
         {"no_brom_port", "1"},
         [](PhoneBench& b) {
             EXPECT_EQ(connected(b), 0);
             b.endMetaMode();
             std::uint32_t port = 0;
             // META mode has ended, so the phone would normally show its boot-ROM port;
             // no_brom_port keeps it hidden, and the wait ends in kPortTimeout.
             return b.waitForPort(&port);
         },
         st::kPortTimeout},
        {"FlashFailsInTheFirmware",
         {"flash_stage", "firmware", "flash_percent", "50"},
         [](PhoneBench& b) { return flashed(b); },
         st::kFlashFailed},
        {"ReconnectFails",
         {"reconnect", "1010"},
         [](PhoneBench& b) {
             EXPECT_EQ(flashed(b), 0);
             // The connect inside flashed succeeds because reconnect only touches the connect that
             // follows the flash.
             return b.waitAndConnect();
         },
         1010},
        {"CustomItemMissing",
         {"missing_items", "NVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID"},
         [](PhoneBench& b) {
             EXPECT_EQ(connected(b), 0);
             std::int32_t length = 0;
             // The custom item's absence must not hide other items, so the Wi-Fi MAC item still
             // answers 0.
             EXPECT_EQ(meta::metaItemPresent("NVRAM_EF_WIFI_MAC_ADDRESS_LID"), 0);
             EXPECT_NE(meta::metaRecordLength("NVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID", &length), 0);
             return meta::metaItemPresent("NVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID");
         },
         st::kItemMissing},
        {"ItemLengthChangesAcrossTheFlash",
         {"item_length_change", "NVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID"},
         [](PhoneBench& b) {
             const char* item = "NVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID";
             // Reads the item's bytes before the flash, so the comparison below can use the
             // pre-flash size.
             const QByteArray saved = b.phone().readItem(item);
             EXPECT_EQ(flashed(b), 0);
             EXPECT_EQ(b.waitAndConnect(), 0);
             std::int32_t length = 0;
             EXPECT_EQ(meta::metaRecordLength(item, &length), 0);
             // After the flash the phone reports the item 4 bytes longer: a saved size of N gives
             // a length of N + 4.
             EXPECT_EQ(length, saved.size() + 4);
             meta::NvramWriteRequest request;
             request.item = item;
             request.length = static_cast<std::int32_t>(saved.size());
             request.data = reinterpret_cast<const std::uint8_t*>(saved.constData());
             meta::NvramWriteResult result;
             // Writes the old, shorter record into the longer item, which the phone refuses with
             // kBadArgument.
             return meta::metaWriteRecord(b.handle(), 5000, &request, &result);
         },
         st::kBadArgument},
        {"UnpluggedDuringTheDataCopy",
         {"unplug_at", "meta_dll:148"},
         [](PhoneBench& b) {
             EXPECT_EQ(connected(b), 0);
             meta::PhoneFileRecord record;
             // The phone is unplugged during this open: the status is kNoPhone and its port is
             // gone afterwards.
             const auto status = meta::metaOpenPhoneFile(b.handle(), "D:\\a.txt", 1, &record, 0);
             EXPECT_FALSE(phonesim::portOfPhone(b.phoneFolder()));
             return status;
         },
         st::kNoPhone},
        {"UnpluggedDuringTheFlashLeavesDamagedFirmware",
         {"unplug_at", "brom:10"},
         [](PhoneBench& b) {
             PhoneBench::Progress progress;
             const auto status = flashed(b, &progress);
             // The flash is cut off during the firmware stage: the last progress entry reads
             // firmware at 49, and the firmware state is left damaged.
             EXPECT_EQ(progress.back(), (std::pair<QString, int>{"firmware", 49}));
             EXPECT_EQ(b.phone().stateValue("firmware"), "damaged");
             EXPECT_FALSE(phonesim::portOfPhone(b.phoneFolder()));
             return status;
         },
         st::kNoPhone},
        {"NoBootRomPortOnAPhoneUsedBefore",
         {},
         [](PhoneBench& b) {
             EXPECT_EQ(connected(b), 0);
             b.endMetaMode();
             // The fault is set after the first session has ended, to show that a fault set
             // mid-run still applies.
             b.setFault("no_brom_port", "1");
             // no_brom_port does not stop the phone answering in META mode; only the later port
             // wait is affected.
             EXPECT_EQ(b.waitAndConnect(), 0);
             b.endMetaMode();
             std::uint32_t port = 0;
             return b.waitForPort(&port);
         },
         st::kPortTimeout},
        {"ReconnectFailsOnAPhoneFlashedBefore",
         {},
         [](PhoneBench& b) {
             EXPECT_EQ(flashed(b), 0);
             // Set after the first flash has already happened.
             b.setFault("reconnect", "1010");
             // This connect still succeeds although it comes after a flash, because that flash
             // came before the fault was set. Only the connect after the second flash returns
             // 1010.
             EXPECT_EQ(b.waitAndConnect(), 0);
             b.endMetaMode();
             PhoneBench::Progress progress;
             EXPECT_EQ(b.flash(b.prepareFlash(b.writePackage({})), &progress), 0);
             return b.waitAndConnect();
         },
         1010},
        {"FaultSetAgainAnswersAgain",
         {"da_check", "5007"},
         [](PhoneBench& b) {
             const auto prepared = b.prepareFlash(b.writePackage({}));
             brom::DaRecord record;
             // da_check answers 5007 once; the second check returns 0 without any reload.
             EXPECT_EQ(brom::bromCheckDa(prepared.da, &record, 1), 5007);
             EXPECT_EQ(brom::bromCheckDa(prepared.da, &record, 1), 0);
             // Setting the same fault again re-arms it, so the next check answers 5007 once more.
             b.setFault("da_check", "5007");
             return brom::bromCheckDa(prepared.da, &record, 1);
         },
         5007},
        {"FolderSaveFails",
         {"folder_save", "1030"},
         [](PhoneBench& b) { return saveFolder(b, nullptr); },
         1030},
        {"FolderFinishFails",
         {"folder_finish", "1031"},
         [](PhoneBench& b) {
             meta::FolderFinishBuffer finish;
             // The save must succeed, so the 1031 can only come from the finish step.
             EXPECT_EQ(saveFolder(b, nullptr), 0);
             return meta::metaFinishFolderBackup(b.handle(), b.path("backup").toUtf8(), &finish);
         },
         1031},
        {"FolderLoadFails",
         {"folder_load", "1032"},
         [](PhoneBench& b) {
             std::int32_t loaded = 0;
             // The load only runs after a successful save of the same folder record.
             EXPECT_EQ(saveFolder(b, nullptr), 0);
             return meta::metaLoadFolderBackup(b.handle(), &folderRecord(b), &loaded);
         },
         1032},
        {"FolderRestoreFinishFails",
         {"folder_restore_finish", "1033"},
         [](PhoneBench& b) {
             std::int32_t loaded = 0;
             meta::FolderFinishBuffer finish;
             EXPECT_EQ(saveFolder(b, nullptr), 0);
             // Save, finish and load must each succeed in this order before the restore finish, so
             // the 1033 can only come from the last call.
             EXPECT_EQ(meta::metaFinishFolderBackup(b.handle(), b.path("backup").toUtf8(), &finish),
                       0);
             EXPECT_EQ(meta::metaLoadFolderBackup(b.handle(), &folderRecord(b), &loaded), 0);
             return meta::metaFinishFolderRestore(b.handle(), b.path("backup").toUtf8(), &finish);
         },
         1033},
        {"ImeiLocationQueryAnswersAnotherStatus",
         {"imei_location", "7"},
         [](PhoneBench& b) {
             EXPECT_EQ(connected(b), 0);
             // The fault touches only the IMEI-location query; another operation query on the same
             // handle still answers 0.
             EXPECT_EQ(meta::metaQueryOperation(b.handle(), 8000, "META_Rf_SetBBTxCfg3"), 0);
             return meta::metaQueryOperation(b.handle(), 5000, "META_MISC_GetIMEILocation_r");
         },
         7},
        {"RangeValueAboveTheLimit",
         {"range_6651", "6"},
         [](PhoneBench& b) {
             EXPECT_EQ(connected(b), 0);
             meta::RangeTable table{};
             EXPECT_EQ(meta::appReadRangeTable(b.handle(), 8000, 33, &table), 0);
             // The fault's value is an index into the range table: with value 6, entry 6 reads
             // 6651.
             return table[6];
         },
         6651},
        {"RangeIndexEditedBeyondTheTableIsIgnored",
         {},
         [](PhoneBench& b) {
             EXPECT_EQ(connected(b), 0);
             // Set on the phone directly, like a hand edit. An index of 100000 lies outside the
             // table, so the read must leave every entry as stored.
             b.phone().setFault("range_6651", "100000");  // as a hand-edited phone.ini
             meta::RangeTable table{};
             const auto status = meta::appReadRangeTable(b.handle(), 8000, 33, &table);
             // The table returned byte for byte equals the phone's stored range_table calibration,
             // and the status stays kOk.
             EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(table.data()), sizeof table),
                       b.phone().readCal("range_table"));
             return status;
         },
         st::kOk},
        {"ConnectWithoutAuthenticationHandle",
         {},
         [](PhoneBench& b) {
             EXPECT_EQ(b.obtainHandle(), 0);
             meta::MetaConnectRequest request;
             request.comPort = 3;
             request.bootStageCallback = meta::writeMetaBootWords;
             // A zero authentication handle makes the connect fail with kNotAuthenticated before
             // any link is made.
             request.authHandle = 0;
             std::int32_t stop = 0;
             meta::MetaConnectReport report;
             return meta::metaConnectWithUsbPort(b.handle(), &request, &stop, &report);
         },
         st::kNotAuthenticated},
        {"PortWaitWithoutTheChipTable",
         {},
         [](PhoneBench&) {
             usbport::PortWaitRecord record;
             // The chip name is not in the chip table, so no port is accepted and the wait ends in
             // kPortTimeout.
             usbport::Init_Wait_USB_ComPort_Args(&record, 800, 500, "NO_SUCH_CHIP", 1000, 300, 0, 0,
                                                 usbport::acceptEveryPort, nullptr,
                                                 usbport::ignoreDeviceInfo, nullptr, 0, 0);
             char output[256] = {};
             std::uint32_t port = 0;
             return usbport::Wait_USB_ComPort(&record, output, &port);
         },
         st::kPortTimeout},
        {"DatabaseRefused",
         {"app_open", "5"},
         [](PhoneBench& b) {
             EXPECT_EQ(connected(b), 0);
             b.writePackage({});
             // The phone returns app_open's status, 5, for the open of the bench's database path.
             return meta::appOpen(b.handle(), b.databasePath().toUtf8());
         },
         5},
        {"ScatterLoadWhileBusy", {"busy", "1"}, loadScatter, st::kBusy},
        {"DaLoadWhileBusy",
         {"busy", "1"},
         [](PhoneBench& b) { return loadFile(b, loadDa, brom::bromCreateDaHandle); },
         st::kBusy},
        {"AuthLoadWhileBusy",
         {"busy", "1"},
         [](PhoneBench& b) {
             // The busy fault makes the authentication-file load answer kBusy, as it does for the
             // DA and scatter loads.
             return loadFile(b, brom::bromLoadAuthFile, brom::bromCreateAuthHandle);
         },
         st::kBusy},
        {"DamagedDa",
         {"da_damaged", "1"},
         [](PhoneBench& b) { return loadFile(b, loadDa, brom::bromCreateDaHandle); },
         st::kDaDamaged},
        {"DaCheckAsksForAReloadOnce",
         {"da_check", "5007"},
         [](PhoneBench& b) {
             const auto prepared = b.prepareFlash(b.writePackage({}));
             brom::DaRecord record;
             EXPECT_EQ(brom::bromCheckDa(prepared.da, &record, 1), 5007);
             // Loading the DA again from the path that the check wrote into the record clears the
             // request, so the second check returns kOk.
             EXPECT_EQ(brom::bromLoadDa(prepared.da, record.path, 1), 0);
             return brom::bromCheckDa(prepared.da, &record, 1);
         },
         st::kOk},
        {"ScatterRefusedSilently", {"scatter", "5013"}, loadScatter, 5013},
        {"ImageCheckAsksForAReloadOnce",
         {"image_check", "5006"},
         [](PhoneBench& b) {
             const auto prepared = b.prepareFlash(b.writePackage({}));
             brom::ImageRecord changed;
             char buffer[64];
             EXPECT_EQ(brom::bromCheckImages(prepared.download, &changed, buffer, 1), 5006);
             // The check names the changed image by index and path. Reloading exactly that image
             // lets the second check return kOk.
             EXPECT_EQ(brom::bromReloadImage(prepared.download, changed.index, changed.path), 0);
             return brom::bromCheckImages(prepared.download, &changed, buffer, 1);
         },
         st::kOk},
    };
    return table;
}

// Parameterised over the FaultCase rows, so each row runs on its own fresh bench.
class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, GivesTheExpectedStatus) {
    const FaultCase& c = GetParam();
    PhoneBench bench;
    // i + 1 < size stops before an unpaired final key; faults are applied in the table's order.
    for (int i = 0; i + 1 < c.faults.size(); i += 2) bench.setFault(c.faults[i], c.faults[i + 1]);
    EXPECT_EQ(c.scenario(bench), c.expected);
}

// Each row's name becomes its test name, so names must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure inside the boot loader leaves the boot-loader percent below 100
// (unrecoverable); one in the firmware comes after a complete boot loader.
TEST(FlashFault, StopsAtTheGivenStageAndPercent) {
    struct Case {
        const char* stage;
        int percent;
        int bootLoaderLast;
        int failedStageLast;
    };
    // A failure at percent p leaves the failing stage's last report at p - 1: bootloader at 37
    // gives 36 for that stage. Failing in the firmware at 50 gives a complete boot loader (100)
    // and firmware 49.
    for (const Case c : {Case{"bootloader", 37, 36, 36}, Case{"firmware", 50, 100, 49}}) {
        PhoneBench bench;
        bench.setFault("flash_stage", c.stage);
        bench.setFault("flash_percent", QString::number(c.percent));
        PhoneBench::Progress progress;
        EXPECT_EQ(flashed(bench, &progress), st::kFlashFailed) << c.stage;
        std::map<QString, int> last;
        // Later entries overwrite earlier ones, so each stage keeps its last reported percent.
        for (const auto& [stage, percent] : progress) last[stage] = percent;
        EXPECT_EQ(last["bootloader"], c.bootLoaderLast) << c.stage;
        EXPECT_EQ(last[c.stage], c.failedStageLast) << c.stage;
        // The damaged phone shows its port but no longer answers in META mode.
        EXPECT_EQ(bench.waitAndConnect(), st::kConnectFailed) << c.stage;
    }
}

// An image the flash cannot write is a failed flash, not a phone without it.
TEST(FlashFault, ImageThatCannotBeWrittenFailsTheFlash) {
    PhoneBench bench;
    ASSERT_EQ(connected(bench), 0);
    bench.endMetaMode();
    const auto prepared = bench.prepareFlash(bench.writePackage({}));
    // The image is removed after the flash has been prepared, so the flash itself must fail on
    // writing it.
    ASSERT_TRUE(QFile::remove(bench.path("Temp/ROM.bin")));
    PhoneBench::Progress progress;
    EXPECT_EQ(bench.flash(prepared, &progress), st::kFlashFailed);
    // The failed flash leaves a phone that no longer connects, the same as a phone that was
    // flashed and failed partway.
    EXPECT_EQ(bench.waitAndConnect(), st::kConnectFailed);
}

// What phones of other kinds answer without any fault.
TEST(PhoneKinds, BasicPhoneLacksTheNewerItems) {
    PhoneBench bench({"--preset", "basic"});
    ASSERT_EQ(connected(bench), 0);
    const auto h = bench.handle();
    meta::ImeiText imei{};
    std::uint32_t level = 0, second = 0, third = 0;
    meta::ApcTable table;
    // The basic preset lacks the second IMEI and the newer APC format; only the older APC read
    // succeeds.
    EXPECT_NE(meta::appReadSecondImei(h, 2000, 2, &imei), 0);
    EXPECT_NE(meta::metaProbeApcFormat(h, 4000), 0);
    EXPECT_NE(meta::appReadApcNewer(h, 0, 8000, &level, &second, &third, &table), 0);
    EXPECT_EQ(meta::appReadApcOlder(h, 0, 8000, &level, &table), 0);
    // The IMEI-location query is reported as unsupported rather than failed, which is what lets a
    // caller choose the legacy folder backup.
    EXPECT_EQ(meta::metaQueryOperation(h, 5000, "META_MISC_GetIMEILocation_r"),
              meta::kOperationUnsupported);
    EXPECT_NE(meta::metaItemPresent("NVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID"), 0);
    EXPECT_NE(meta::metaItemPresent("NVRAM_EF_WIFI_MAC_ADDRESS_LID"), 0);
    std::uint8_t flags = 0;
    EXPECT_EQ(meta::metaReadCapabilityFlags(h, 8000, &flags), 0);
    // Both bits 0x0C of the capability flags are clear on this preset.
    EXPECT_EQ(flags & 0x0C, 0);

    // Without the IMEI location the folder backup takes its legacy form.
    const QByteArray folder = bench.path("backup").toUtf8();
    const meta::FolderRecord record{"BACKUP.INI", folder.constData(), 0, 1};
    std::int32_t saved = 0;
    // The newer folder save fails on this phone while the legacy form succeeds with the same
    // record.
    EXPECT_NE(meta::metaSaveFolderBackup(h, &record, &saved), 0);
    EXPECT_EQ(meta::metaSaveFolderBackupLegacy(h, &record, &saved), 0);
}

TEST(PhoneKinds, EachBluetoothChipKindAnswersWithItsRecord) {
    // Kinds 17 and 33 have no radio NVRAM item to check; each of the others maps to the item its
    // phone must hold.
    const std::map<int, const char*> radioItems = {{17, nullptr},
                                                   {18, "NVRAM_EF_BTRADIO_MT6611_LID"},
                                                   {19, "NVRAM_EF_BTRADIO_MT6612_LID"},
                                                   {20, "NVRAM_EF_BTRADIO_MT6616_LID"},
                                                   {33, nullptr}};
    for (const auto& [kind, item] : radioItems) {
        PhoneBench bench({"--bt-chip", QString::number(kind)});
        ASSERT_EQ(connected(bench), 0);
        std::uint8_t answered = 0;
        EXPECT_EQ(meta::metaReadBtChipKind(bench.handle(), 5000, &answered), 0);
        EXPECT_EQ(answered, kind);
        if (item) {
            EXPECT_EQ(meta::metaItemPresent(item), 0) << kind;
        }
        const meta::BtAddress address{1, 2, 3, 4, 5, 6};
        // Each kind-specific address write succeeds only on its own kind: the kind-17 write fails
        // on 18, 19, 20 and 33, and the kind-33 write fails on all the rest.
        EXPECT_EQ(meta::appWriteBtAddressKind17(bench.handle(), 12000, &address) == 0, kind == 17);
        EXPECT_EQ(meta::appWriteBtAddressKind33(bench.handle(), 5000, &address) == 0, kind == 33);
    }
}

// The image list is built once before the package's scatter file is loaded.
TEST(FlashLibrary, DownloadHandleWithoutScatterHoldsAnEmptyImageSet) {
    PhoneBench bench;
    brom::BromHandle download = 0;
    ASSERT_EQ(brom::bromCreateDownloadHandle(&download), 0);
    // Both outputs start nonzero, so reading 0 proves that the calls wrote them.
    std::uint32_t flags = 0xFF;
    std::uint16_t count = 7;
    brom::ImageRecord table[brom::kImageTableCapacity];
    EXPECT_EQ(brom::bromReadImageSetFlags(download, &flags), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(brom::bromReadImageCount(download, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(brom::bromReadImageTable(download, table, brom::kImageTableCapacity), 0);
    brom::ImageRecord loader;
    // No scatter is loaded, so there is no boot-loader record to read.
    EXPECT_NE(brom::bromReadBootLoaderRecord(download, &loader), 0);
    // An offset handle that was never created is rejected rather than read as an empty set.
    EXPECT_NE(brom::bromReadImageCount(download + 1000, &count), 0);
}

}  // namespace
