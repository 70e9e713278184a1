#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "core/templates.h"
#include "meta/backup.h"
#include "meta/backup_digest.h"
#include "meta/failure_record.h"
#include "meta/meta_link.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "shell/session.h"
#include "support/private_modes.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "virtual_phone.h"

namespace {

const QStringList kFull = {"--preset", "full"};

const char* const kCustomItem = "NVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID";

// What both restore paths bring back: the calibration, the IMEIs and the
// barcode (outside the calibration digest), the custom item. The WLAN items
// only the detailed path writes back, so the whole NVRAM store is compared
// only there.
struct Parameters {
    QString calibration;
    QString imei1;
    QString imei2;
    QString barcode;
    QByteArray customItem;

    static Parameters of(const phonesim::Phone& phone) {
        return {phone.calibrationDigest(), phone.calText("imei1"), phone.calText("imei2"),
                phone.calText("barcode"), phone.readItem(kCustomItem).toHex()};
    }
    bool operator==(const Parameters&) const = default;
};

void PrintTo(const Parameters& p, std::ostream* out) {
    *out << p.calibration.toStdString() << ' ' << p.imei1.toStdString() << ' '
         << p.imei2.toStdString() << ' ' << p.barcode.toStdString() << ' '
         << p.customItem.left(16).toStdString();
}

// A phone in META mode on a fresh session in a fresh program folder, as the
// flash thread finds it; the flash itself is the store's reset to factory
// blanks.
// The calibration files the detailed path writes back on a phone with the
// wide TX configuration (the others keep their factory blanks there).
QMap<QString, QByteArray> detailedItems(const phonesim::Phone& phone, bool withBandBlocks) {
    QStringList names = {"cal_block", "cal_pair", "cal_value", "tx_wide", "range_table",
                         "apc0",      "apc1",     "apc2",      "apc3"};
    if (withBandBlocks) names += {"band0", "band1", "band2", "band3"};
    QMap<QString, QByteArray> items;
    for (const QString& name : names) items.insert(name, phone.readCal(name));
    return items;
}

class CalibrationBench {
  public:
    CalibrationBench() { qputenv("KESTRUP_HOME", home_.path().toUtf8()); }
    ~CalibrationBench() { qunsetenv("KESTRUP_HOME"); }

    // Plugs a new phone unless one was plugged already (empty arguments).
    void connectPhone(const QStringList& createArguments) {
        if (!createArguments.isEmpty()) bus_.plugPhone(createArguments);
        ASSERT_TRUE(session_.metaHandle.obtain());
        ASSERT_TRUE(session_.sla.create());  // the phone checks the connect's authentication
        std::uint32_t chipType = 0;
        ASSERT_EQ(meta::connectInMetaMode(session_.metaLink(), 3, &chipType), 0);
        session_.phones.phoneRecord().chipType = chipType;
        before_ = Parameters::of(bus_.phone());
        nvramBefore_ = bus_.phone().nvramDigest();
        calibrationBefore_ = detailedItems(bus_.phone(), true);
    }

    // Another version of the phone's model, which the application layer
    // opens with 79.
    QString databaseFile() {
        home_.write(QStringLiteral("Temp/database_A1_V2.0"), "db");
        return home_.file(QStringLiteral("Temp/database_A1_V2.0"));
    }

    meta::BackupOutcome backup() {
        return meta::Backup(session_.metaLink(), session_.phones.phoneRecord(), 1, databaseFile(),
                            QStringLiteral("A1"), QStringLiteral("V2.0"));
    }

    void flash() {
        meta::endMetaMode(session_.metaHandle.handle());
        phonesim::Phone phone = bus_.phone();
        phone.resetParameterStore();
        phone.setState(QStringLiteral("flashes"), QStringLiteral("1"));
        ASSERT_NE(Parameters::of(phone), before_);
        traceMark_ = bus_.trace().size();
    }

    // The detailed path covers only some files of cal/ on this phone, so the
    // calibration is compared file by file.
    void expectDetailedItemsBack(bool withBandBlocks) const {
        const phonesim::Phone phone = bus_.phone();
        const Parameters after = Parameters::of(phone);
        const QMap<QString, QByteArray> items = detailedItems(phone, withBandBlocks);
        for (auto item = items.begin(); item != items.end(); ++item)
            EXPECT_EQ(item.value(), calibrationBefore_.value(item.key()))
                << item.key().toStdString();
        EXPECT_EQ(after.imei1, before_.imei1);
        EXPECT_EQ(after.imei2, before_.imei2);
        EXPECT_EQ(after.barcode, before_.barcode);
        EXPECT_EQ(after.customItem, before_.customItem);
        EXPECT_EQ(phone.nvramDigest(), nvramBefore_);
    }

    bool restore() {
        const bool restored = meta::Restore(session_.metaLink(), session_.phones.phoneRecord(), 1);
        meta::endMetaMode(session_.metaHandle.handle());
        return restored;
    }

    // A repair in a new process: of this run only the failure record and the
    // files in CalData are left.
    void forgetAllButTheSavedFiles() {
        meta::PhoneRecord& phone = session_.phones.phoneRecord();
        phone = meta::PhoneRecord{};
        const auto records = meta::failureRecords(home_.path() + '/');
        ASSERT_EQ(records.size(), 1u);
        meta::takeImei(records.front(), phone);
        phone.repairing = true;
        ASSERT_TRUE(meta::adoptEarlierBackup(session_.phones.phoneRecord()));
    }

    // The calls since the flash, "library ordinal details".
    QStringList restoreCalls() const {
        QStringList calls = bus_.trace().mid(traceMark_);
        for (QString& call : calls) call = call.section(QStringLiteral(" -> "), 0, 0);
        return calls;
    }

    QString failureRecord() const {
        return home_.file(QStringLiteral("CalData/UPD_") + before_.imei1 + QStringLiteral(".ini"));
    }

    TempFolder home_;
    VirtualBus bus_;
    shell::Session session_;
    Parameters before_;
    QString nvramBefore_;
    QMap<QString, QByteArray> calibrationBefore_;
    qsizetype traceMark_ = 0;
};

class CalibrationTest : public ::testing::Test, public CalibrationBench {};

int countOf(const QStringList& calls, const QString& prefix) {
    int count = 0;
    for (const QString& call : calls) count += call.startsWith(prefix) ? 1 : 0;
    return count;
}

struct Preset {
    const char* name;
    QStringList phone;
};

void PrintTo(const Preset& preset, std::ostream* out) { *out << preset.name; }

// The restore takes the folder path, or falls back to the detailed path when
// the library cannot load the folder.
enum class RestorePath { Folder, Detailed };

using RoundTripCase = std::tuple<Preset, RestorePath>;

class RoundTrip : public CalibrationTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, BackupFlashRestoreBringsTheParametersBack) {
    const auto& [preset, path] = GetParam();
    connectPhone(preset.phone);
    const QString protectedBefore = bus_.phone().protectedDigest();

    const meta::BackupOutcome saved = backup();
    EXPECT_TRUE(saved.folderSaved);
    EXPECT_TRUE(saved.detailedSaved);
    const platform::IniFile record(failureRecord());
    EXPECT_EQ(record.readString("PhoneType", "PhoneType"), "A1");
    EXPECT_EQ(record.readString("PerVerInfo", "PerVerInfo"), "V2.0");
    EXPECT_EQ(record.readString("IMEI1", "IMEI1"), before_.imei1);
    EXPECT_EQ(record.readString("IMEI2", "IMEI2"), before_.imei2);
    const auto offered = meta::readFailureRecord(failureRecord());
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->imei1, before_.imei1);
    EXPECT_FALSE(offered->flashStarted) << "the phone still holds its own data";
    EXPECT_TRUE(meta::backupIsWhole(home_.path() + '/', *offered));
    flash();
    if (path == RestorePath::Detailed) bus_.setFault("folder_load", "1");

    EXPECT_TRUE(restore()) << restoreCalls().join('\n').toStdString();
    EXPECT_EQ(Parameters::of(bus_.phone()), before_) << restoreCalls().join('\n').toStdString();
    EXPECT_EQ(bus_.phone().protectedDigest(), protectedBefore)
        << restoreCalls().join('\n').toStdString();
    EXPECT_EQ(restoreCalls().filter(QRegularExpression("^meta_app 15\\b")).size(),
              path == RestorePath::Detailed ? 1 : 0);
    EXPECT_FALSE(QFile::exists(failureRecord()));
}

INSTANTIATE_TEST_SUITE_P(
    Presets, RoundTrip,
    ::testing::Combine(
        ::testing::Values(
            Preset{"full", kFull}, Preset{"basic", {"--preset", "basic"}},
            Preset{"older_apc_kind33", {"--preset", "full", "--apc", "older", "--bt-chip", "33"}},
            Preset{"newer_apc_kind17", {"--preset", "basic", "--apc", "newer", "--bt-chip", "17"}},
            Preset{"narrow_tx_band_blocks",
                   {"--operations", "META_Rf_SetBBTxCfg2", "--chip-id", "0x6229"}},
            Preset{"third_tx_kind33",
                   {"--operations", "META_MISC_GetIMEILocation_r", "--bt-chip", "33"}}),
        ::testing::Values(RestorePath::Folder, RestorePath::Detailed)),
    [](const auto& info) {
        const bool folder = std::get<RestorePath>(info.param) == RestorePath::Folder;
        return std::string(std::get<Preset>(info.param).name) + (folder ? "_folder" : "_detailed");
    });

TEST_F(CalibrationTest, AFailingFolderRestoreFallsBackToTheDetailedRestore) {
    connectPhone(kFull);
    ASSERT_TRUE(backup().detailedSaved);
    // Without its folder the library's load fails.
    QDir(home_.file("CalData/backup0_" + before_.imei1)).removeRecursively();
    flash();

    EXPECT_TRUE(restore());
    const QStringList calls = restoreCalls();
    const qsizetype load = calls.indexOf(QRegularExpression("^meta_dll 875\\b.*"));
    const qsizetype calBlock = calls.indexOf(QRegularExpression("^meta_app 15\\b.*"));
    ASSERT_GE(load, 0);
    EXPECT_GT(calBlock, load);
    expectDetailedItemsBack(true);
    EXPECT_FALSE(QFile::exists(failureRecord()));
}

TEST_F(CalibrationTest, APhoneWithoutTheImeiLocationTakesTheLegacyFolderCalls) {
    connectPhone(kFull + QStringList{"--operations", "META_Rf_SetBBTxCfg3"});
    ASSERT_TRUE(backup().folderSaved);
    flash();

    EXPECT_TRUE(restore());
    const QStringList calls = bus_.trace();
    EXPECT_EQ(countOf(calls, "meta_dll 877"), 1);
    EXPECT_EQ(countOf(calls, "meta_dll 879"), 1);
    EXPECT_EQ(countOf(calls, "meta_dll 873"), 0);
    EXPECT_EQ(countOf(calls, "meta_dll 875"), 0);
    EXPECT_EQ(Parameters::of(bus_.phone()), before_);
}

TEST_F(CalibrationTest, ARangeValueBeyondItsLimitStopsOnlyTheDetailedBackup) {
    bus_.plugPhone(kFull);
    phonesim::Phone phone = bus_.phone();
    QByteArray range = phone.readCal("range_table");
    const std::int32_t outOfRange = 6651;
    std::memcpy(range.data() + 3 * 4, &outOfRange, 4);
    ASSERT_TRUE(phone.writeCal("range_table", range));
    connectPhone({});

    const meta::BackupOutcome saved = backup();
    EXPECT_FALSE(saved.detailedSaved);
    EXPECT_TRUE(saved.folderSaved);
    // The detailed path stopped before its IMEI reads: the only ones are the folder path's.
    EXPECT_EQ(countOf(bus_.trace(), "meta_app 36"), 1);
    EXPECT_EQ(countOf(bus_.trace(), "meta_app 181"), 1);
    EXPECT_TRUE(QDir(home_.file("CalData")).entryList({"COM0_*"}).isEmpty());
}

TEST_F(CalibrationTest, TheRestoreFixesTheCheckDigitOfTheFirstImei) {
    bus_.plugPhone(kFull);
    bus_.phone().writeCalText("imei1", "356938035643801");
    connectPhone({});
    ASSERT_TRUE(backup().folderSaved);
    flash();

    EXPECT_TRUE(restore());
    EXPECT_EQ(bus_.phone().calText("imei1"), "356938035643809");
}

TEST_F(CalibrationTest, AnImeiThatWouldLeaveCalDataSavesNothing) {
    bus_.plugPhone(kFull);
    bus_.phone().writeCalText("imei1", "../../escaped");
    connectPhone({});

    EXPECT_FALSE(backup().anySaved());
    EXPECT_TRUE(QDir(home_.path()).entryList({"*escaped*"}, QDir::AllEntries).isEmpty());
    EXPECT_TRUE(QDir(home_.file("CalData"))
                    .entryList({"*escaped*", "UPD_*", "COM0_*", "backup0_*"})
                    .isEmpty());
}

// The calibration and the IMEIs are the owner's: CalData, left open to all by an earlier
// version, and everything the backup, the library and the flash's mark write there are kept
// from the machine's other users.
TEST_F(CalibrationTest, TheBackupKeepsCalDataToItsOwner) {
    home_.write("CalData/Success_352222222222222.ini", "[IMEI1]\nIMEI1=352222222222222\n");
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(home_.file("CalData/Success_352222222222222.ini"), open));
    ASSERT_TRUE(QFile::setPermissions(home_.file("CalData"),
                                      open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    connectPhone(kFull);
    const meta::BackupOutcome saved = backup();
    ASSERT_TRUE(saved.complete());
    ASSERT_TRUE(saved.detailedSaved && saved.folderSaved);
    ASSERT_TRUE(meta::markFlashStarted(session_.phones.phoneRecord()));

    const QString imei = before_.imei1;
    const struct {
        const char* what;
        QString path;
        const char* mode;
    } cases[] = {
        {"the folder", "CalData", "0700"},
        {"an earlier version's record", "CalData/Success_352222222222222.ini", "0600"},
        {"the failure record, written again at the flash", "CalData/UPD_" + imei + ".ini", "0600"},
        {"the items file", "CalData/ITEMS0_" + imei + ".ini", "0600"},
        {"the record file the library wrote", "CalData/COM0_" + imei + ".ini", "0600"},
        {"the backup folder the library wrote", "CalData/backup0_" + imei, "0700"},
    };
    for (const auto& c : cases) EXPECT_EQ(modeOf(home_.file(c.path)), c.mode) << c.what;
    EXPECT_EQ(notPrivate(home_.file("CalData")), "");
}

TEST_F(CalibrationTest, ARecordFileThatCannotBeWrittenFailsTheDetailedBackup) {
    // The WLAN items read after it succeed; that must not pass for a saved backup.
    home_.write("CalData", "a file where the folder belongs");
    connectPhone(kFull);

    const meta::BackupOutcome saved = backup();
    EXPECT_FALSE(saved.detailedSaved);
    EXPECT_FALSE(saved.folderSaved);
    EXPECT_TRUE(bus_.trace().filter("meta_dll 1042 NVRAM_EF_WNDRV").size() > 0);
}

// The program folder on a small disk of its own, which a backup fills.
class FullDiskBench : public CalibrationBench {
  public:
    static constexpr qint64 kPage = 4096;

    // What a whole backup of the phone takes on the disk; its records are
    // removed again.
    qint64 wholeBackupSize() {
        databaseFile();
        const qint64 before = disk_.freeBytes();
        EXPECT_TRUE(backup().complete());
        const qint64 size = before - disk_.freeBytes();
        EXPECT_TRUE(platform::deleteTree(home_.file("CalData")));
        EXPECT_TRUE(platform::deleteTree(home_.file("ApcTabel")));
        return size;
    }

    // The records an earlier upgrade left where this one's go, each smaller
    // than the new one, so that no new one fits where an earlier one was;
    // that upgrade stopped before its flash.
    void writeEarlierRecords() const {
        const QString imei = before_.imei1;
        home_.write("CalData/UPD_" + imei + ".ini",
                    "[PerVerInfo]\nPerVerInfo=V1.0\n[FlashStarted]\nFlashStarted=0\n");
        home_.write("CalData/ITEMS0_" + imei + ".ini", "[NVRAM]\n");
        home_.write("CalData/COM0_" + imei + ".ini", "[cal_block]\nData=00\n");
        home_.write("CalData/backup0_" + imei + "/cal_block", "earlier");
        home_.write("ApcTabel/COM0_Apc.ini", "[APC_BAND0]\nLevel=1\n");
    }

    // Every file in the program folder, hidden ones too, with a digest of its
    // bytes; not the database file and the disk's fillers.
    std::map<std::string, std::string> records() const {
        std::map<std::string, std::string> records;
        QDirIterator files(home_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString name = files.next().mid(home_.path().size() + 1);
            if (name.startsWith("Temp/") || name.startsWith(".filler")) continue;
            const QByteArray bytes = home_.read(name);
            records[name.toStdString()] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)
                                              .toHex()
                                              .left(12)
                                              .toStdString() +
                                          " (" + std::to_string(bytes.size()) + " bytes)";
        }
        return records;
    }

    SmallDisk disk_{home_.path(), 1024 * 1024};
};

class FullDisk : public ::testing::TestWithParam<double>, public FullDiskBench {
  protected:
    void SetUp() override {
        if (!disk_.problem().isEmpty())
            GTEST_SKIP() << "no tmpfs to fill: " << disk_.problem().toStdString();
    }
};

// The disk has a share of what a whole backup takes left: nothing, or room
// for the record files but not for the folder.
TEST_P(FullDisk, ABackupThatCannotWriteFailsAndKeepsTheEarlierRecords) {
    connectPhone(kFull);
    const qint64 needed = wholeBackupSize();
    writeEarlierRecords();
    const auto earlier = records();
    ASSERT_TRUE(disk_.fillLeaving(static_cast<qint64>(needed * GetParam())));

    const meta::BackupOutcome saved = backup();
    EXPECT_TRUE(saved.writeFailed());
    EXPECT_FALSE(saved.complete());
    EXPECT_EQ(records(), earlier);
}

// The failure says what it was writing, where, and the system's reason.
TEST_F(CalibrationTest, ABackupOnAReadOnlyDiskFailsAndSaysWhereAndWhy) {
    connectPhone(kFull);
    databaseFile();
    SmallDisk calData(home_.file("CalData"), 1024 * 1024);
    if (!calData.mounted()) GTEST_SKIP() << "no tmpfs: " << calData.problem().toStdString();
    ASSERT_TRUE(calData.makeReadOnly());

    const meta::BackupOutcome saved = backup();
    EXPECT_FALSE(saved.complete());
    ASSERT_TRUE(saved.writeFailure);
    const QString why = saved.writeFailure->text();
    // The detailed backup is the first to write.
    EXPECT_TRUE(why.startsWith("the detailed backup: ")) << why.toStdString();
    EXPECT_TRUE(why.contains(home_.file("CalData"))) << why.toStdString();
    EXPECT_TRUE(why.contains("Read-only file system")) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shares, FullDisk, ::testing::Values(0.0, 0.5), [](const auto& info) {
    return info.param == 0.0 ? std::string("NothingFree") : std::string("FillsDuringTheFolder");
});

// The flash may begin only once the record says so: a cut-off restore would
// otherwise be taken for a phone that still holds its own data.
// The failure says which file and why, in the system's words.
TEST(FullDiskLast, AFlashThatTheRecordCannotBeToldOfIsNotStarted) {
    const struct {
        const char* name;
        std::function<void(FullDiskBench&)> spoil;
        const char* why;
    } cases[] = {
        {"the record is gone", [](FullDiskBench& t) { QFile::remove(t.failureRecord()); },
         "none of this phone in "},
        {"the disk is full", [](FullDiskBench& t) { ASSERT_TRUE(t.disk_.fillLeaving(0)); },
         "No space left on device"},
        {"the disk is read-only", [](FullDiskBench& t) { ASSERT_TRUE(t.disk_.makeReadOnly()); },
         "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullDiskBench run;
        if (!run.disk_.problem().isEmpty())
            GTEST_SKIP() << "no tmpfs to fill: " << run.disk_.problem().toStdString();
        run.connectPhone(kFull);
        ASSERT_TRUE(run.backup().complete());
        c.spoil(run);
        const platform::Status marked = meta::markFlashStarted(run.session_.phones.phoneRecord());
        ASSERT_FALSE(marked);
        const QString text = marked.failure().text();
        EXPECT_TRUE(text.contains(c.why)) << text.toStdString();
        EXPECT_TRUE(text.contains(run.disk_.folder())) << text.toStdString();
        const auto record = meta::readFailureRecord(run.failureRecord());
        EXPECT_TRUE(!record || !record->flashStarted);
    }
}

TEST(FullDiskLast, WithoutRoomForTheFailureRecordTheBackupFails) {
    FullDiskBench run;
    if (!run.disk_.problem().isEmpty())
        GTEST_SKIP() << "no tmpfs to fill: " << run.disk_.problem().toStdString();
    run.connectPhone(kFull);
    // The failure record is written last and takes one page.
    ASSERT_TRUE(run.disk_.fillLeaving(run.wholeBackupSize() - FullDiskBench::kPage));

    EXPECT_FALSE(run.backup().complete());
    EXPECT_EQ(run.records(), (std::map<std::string, std::string>{}));
}

struct BtCase {
    int kind;
    const char* radioItem;  // nullptr: the kind has no radio record
};

void PrintTo(const BtCase& c, std::ostream* out) { *out << "kind " << c.kind; }

class BluetoothAddress : public CalibrationTest, public ::testing::WithParamInterface<BtCase> {};

TEST_P(BluetoothAddress, GoesIntoTheRadioRecordOfTheChipKind) {
    connectPhone(kFull + QStringList{"--bt-chip", QString::number(GetParam().kind), "--barcode",
                                     "ABC12345678"});
    ASSERT_TRUE(backup().anySaved());
    flash();

    EXPECT_TRUE(restore());
    EXPECT_EQ(home_.read("BTAdd1.txt"), "[BT Info]\r\nBT Address=A4AE03D0C000");
    const QString item = QString::fromLatin1(GetParam().radioItem);
    const QStringList calls = restoreCalls();
    EXPECT_TRUE(calls.contains("meta_dll 1042 " + item));
    EXPECT_TRUE(calls.contains("meta_dll 1044 " + item));
    EXPECT_EQ(bus_.phone().readItem(item).left(6), QByteArray::fromHex("A4AE03D0C000"));

    QStringList write;
    const qsizetype begin = calls.indexOf("meta_dll 730");
    for (qsizetype i = begin; i >= 0 && i < calls.size(); ++i) {
        write.append(calls[i].section(' ', 0, 1));
        if (write.last() == "meta_dll 728") break;
    }
    EXPECT_EQ(write, (QStringList{"meta_dll 730", "meta_dll 442", "meta_dll 26", "meta_dll 1042",
                                  "meta_dll 740", "meta_dll 26", "meta_dll 739", "meta_dll 1044",
                                  "meta_dll 728"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BluetoothAddress,
                         ::testing::Values(BtCase{18, "NVRAM_EF_BTRADIO_MT6611_LID"},
                                           BtCase{19, "NVRAM_EF_BTRADIO_MT6612_LID"}),
                         [](const auto& info) { return std::to_string(info.param.kind); });

TEST(Calibration, AnOtherChipKindOrABadBarcodeWritesNoAddress) {
    const struct {
        const char* name;
        QStringList phone;
        bool addressFile;
    } cases[] = {
        {"kind 21", {"--bt-chip", "21"}, true},
        {"short barcode", {"--bt-chip", "17", "--barcode", "ZEL1234"}, false},
        {"lower case", {"--bt-chip", "17", "--barcode", "ZEL1234567a"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationBench run;
        run.connectPhone(QStringList{"--preset", "basic"} + c.phone);
        ASSERT_TRUE(run.backup().anySaved());
        run.flash();

        EXPECT_TRUE(run.restore());
        const QStringList calls = run.restoreCalls();
        EXPECT_EQ(countOf(calls, "meta_app 155"), 0);
        EXPECT_EQ(countOf(calls, "meta_app 159"), 0);
        EXPECT_EQ(countOf(calls, "meta_dll 1044 NVRAM_EF_BTRADIO"), 0);
        EXPECT_EQ(countOf(calls, "meta_app 156"), c.addressFile ? 1 : 0);
        EXPECT_EQ(QFile::exists(run.home_.file("BTAdd1.txt")), c.addressFile);
    }
}

// What befalls the address on its way from the backup to the restore.
enum class Twist {
    None,
    RadioRecordHiddenAtBackup,  // the backup cannot read the phone's own address
    RepairedByANewProcess,      // of the backup only the files in CalData are left
    AddressFileBlocked,         // BTAdd1.txt cannot be written
    RadioRecordLengthChanged,   // the flash gives the radio record another length
};

// A kind-18 phone whose radio record holds an address of its own. It ends
// with the barcode's address when the barcode gives one, else with its own;
// with neither, or when the address cannot be written, the restore fails and
// keeps the records for a repair.
TEST(Calibration, TheBarcodeGivesTheBluetoothAddressElseThePhoneKeepsItsOwn) {
    const QString radioItem = phonesim::btRadioItem(18);
    const QByteArray own = QByteArray::fromHex("112233445566");
    const struct {
        const char* name;
        const char* barcode;
        Twist twist;
        const char* addressAfter;
        bool restored;
    } cases[] = {
        {"the barcode gives one", "ABC12345678", Twist::None, "A4AE03D0C000", true},
        {"barcode too short", "ZEL1234", Twist::None, "112233445566", true},
        {"a character outside 0-9 and A-Z", "ZEL1234567a", Twist::None, "112233445566", true},
        {"a repair takes the kept one from CalData", "ZEL1234", Twist::RepairedByANewProcess,
         "112233445566", true},
        {"neither", "ZEL1234", Twist::RadioRecordHiddenAtBackup, "000000000000", false},
        {"the address file cannot be written", "ABC12345678", Twist::AddressFileBlocked,
         "000000000000", false},
        {"the radio record no longer unpacks", "ZEL1234", Twist::RadioRecordLengthChanged,
         "000000000000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationBench run;
        run.bus_.plugPhone(kFull + QStringList{"--bt-chip", "18", "--barcode", c.barcode});
        phonesim::Phone phone = run.bus_.phone();
        QByteArray radio = phonesim::defaultBtRadio();
        radio.replace(0, own.size(), own);
        ASSERT_TRUE(phone.writeItem(radioItem, phonesim::packBtRadio(radio)));
        if (c.twist == Twist::RadioRecordHiddenAtBackup)
            run.bus_.setFault("missing_items", radioItem);
        run.connectPhone({});
        ASSERT_TRUE(run.backup().anySaved());
        run.bus_.clearFaults();
        if (c.twist == Twist::RadioRecordLengthChanged)
            run.bus_.setFault("item_length_change", radioItem);
        run.flash();
        if (c.twist == Twist::AddressFileBlocked) QDir().mkpath(run.home_.file("BTAdd1.txt"));
        if (c.twist == Twist::RepairedByANewProcess) run.forgetAllButTheSavedFiles();

        EXPECT_EQ(run.restore(), c.restored) << run.restoreCalls().join('\n').toStdString();
        EXPECT_EQ(run.bus_.phone().btAddress().toStdString(), c.addressAfter);
        EXPECT_EQ(QFile::exists(run.failureRecord()), !c.restored);
    }
}

// New firmware that lays the custom item out anew: the record saved before the
// flash no longer fits, so it is not written and the restore fails.
TEST_F(CalibrationTest, AnItemWhoseLengthChangedAcrossTheFlashIsRefused) {
    connectPhone(kFull);
    bus_.setFault("item_length_change", kCustomItem);
    ASSERT_TRUE(backup().anySaved());
    flash();

    EXPECT_FALSE(restore());
    EXPECT_EQ(countOf(restoreCalls(), QStringLiteral("meta_dll 1044 ") + kCustomItem), 0);
    EXPECT_TRUE(QFile::exists(failureRecord()));
}

// The phone leaves the bus at the custom-item write: the IMEIs are back, the
// item is not. The record says how far the restore came; a repair in a new
// process finishes it from the same upgrade's records, and until then a new
// backup of the phone leaves those records alone.
TEST_F(CalibrationTest, ARestoreCutShortIsFinishedFromItsOwnRecords) {
    connectPhone(kFull);
    ASSERT_TRUE(backup().complete());
    ASSERT_TRUE(meta::markFlashStarted(session_.phones.phoneRecord()));
    flash();
    // The first item write is the Bluetooth radio record, the second the custom item.
    bus_.setFault("unplug_at", QStringLiteral("meta_dll:1044:2"));
    EXPECT_FALSE(restore());
    const auto cut = meta::readFailureRecord(failureRecord());
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->flashStarted);
    EXPECT_EQ(cut->restored, QStringList({"folder", "imeis", "bluetooth"}));
    EXPECT_EQ(Parameters::of(bus_.phone()).imei1, before_.imei1);
    EXPECT_NE(Parameters::of(bus_.phone()).customItem, before_.customItem);

    bus_.clearFaults();
    bus_.plugAgain();
    const QByteArray itemsKept = home_.read("CalData/ITEMS0_" + before_.imei1 + ".ini");
    const Parameters original = before_;
    connectPhone({});
    before_ = original;
    const meta::BackupOutcome later = backup();
    EXPECT_TRUE(later.openUpgrade);
    EXPECT_FALSE(later.complete());
    EXPECT_EQ(home_.read("CalData/ITEMS0_" + before_.imei1 + ".ini"), itemsKept);
    meta::endMetaMode(session_.metaHandle.handle());

    forgetAllButTheSavedFiles();
    flash();
    EXPECT_TRUE(restore()) << restoreCalls().join('\n').toStdString();
    EXPECT_EQ(Parameters::of(bus_.phone()).customItem, before_.customItem);
    EXPECT_FALSE(QFile::exists(failureRecord()));
}

// A later backup whose folder save failed keeps an earlier upgrade's folder
// beside its own items: a repair must not take that mix, nor kept files
// changed since their record was written.
TEST(Calibration, ARepairTakesOnlyABackupWhole) {
    const struct {
        const char* name;
        std::function<void(CalibrationBench&)> spoil;
    } cases[] = {
        {"the folder of one upgrade and the items of the next",
         [](CalibrationBench& t) {
             // The phone answers the folder calls' question with neither kind.
             t.bus_.setFault("imei_location", "1");
             const meta::BackupOutcome later = t.backup();
             ASSERT_TRUE(later.complete());
             ASSERT_FALSE(later.folderSaved);
             t.bus_.clearFaults();
         }},
        {"an items file changed since",
         [](CalibrationBench& t) {
             t.home_.write("CalData/ITEMS0_" + t.before_.imei1 + ".ini", "[NVRAM]\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationBench run;
        run.connectPhone(kFull);
        ASSERT_TRUE(run.backup().folderSaved);
        c.spoil(run);
        meta::PhoneRecord& phone = run.session_.phones.phoneRecord();
        phone = meta::PhoneRecord{};
        meta::takeImei(*meta::readFailureRecord(run.failureRecord()), phone);
        EXPECT_FALSE(meta::adoptEarlierBackup(run.session_.phones.phoneRecord()));
    }
}

// The calibration log's lines while it lives.
class CalibrationLog {
  public:
    CalibrationLog() : before_(qInstallMessageHandler(keep)) { lines().clear(); }
    ~CalibrationLog() { qInstallMessageHandler(before_); }
    QString text() const { return lines().join('\n'); }

  private:
    static QStringList& lines() {
        static QStringList kept;
        return kept;
    }
    static void keep(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (QLatin1String(context.category) == QLatin1String("kestrup.calibration"))
            lines() << message;
    }
    QtMessageHandler before_;
};

// The record stays for a repair, and the log says which path stopped where and why.
TEST(Calibration, AFailedRestoreKeepsTheFailureRecordAndLogsWhereItStopped) {
    const struct {
        const char* name;
        std::function<void(CalibrationBench&)> breakRestore;
        QStringList logged;
    } cases[] = {
        {"the phone refuses the reconnect",
         [](CalibrationBench& t) { t.bus_.setFault("connect", "1011"); },
         {"reconnect: the connect refused", "restore: the phone did not come back in META mode"}},
        {"neither path can load",
         [](CalibrationBench& t) {
             QDir(t.home_.file("CalData/backup0_" + t.before_.imei1)).removeRecursively();
             QFile::remove(t.home_.file("ApcTabel/COM0_Apc.ini"));
         },
         {"restore: folder path stopped before its first step with status 1030; "
          "detailed path stopped after calibration with status 1"}},
        {"the custom item no longer fits",
         [](CalibrationBench& t) { t.bus_.setFault("item_length_change", kCustomItem); },
         {"restore: folder path stopped after bluetooth with status 1; "
          "detailed path stopped after bluetooth with status 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationBench run;
        run.connectPhone(kFull);
        ASSERT_TRUE(run.backup().anySaved());
        c.breakRestore(run);
        run.flash();

        const CalibrationLog log;
        EXPECT_FALSE(run.restore());
        EXPECT_TRUE(QFile::exists(run.failureRecord()));
        for (const QString& line : c.logged)
            EXPECT_TRUE(log.text().contains(line)) << log.text().toStdString();
    }
}

TEST(Calibration, WithoutAnOpenApplicationLayerNothingIsSaved) {
    const struct {
        const char* name;
        const char* appOpenFault;  // nullptr: no database file
    } cases[] = {
        {"no database file", nullptr},
        {"database refused", "1050"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationBench run;
        run.connectPhone(kFull);
        if (c.appOpenFault) run.bus_.setFault("app_open", c.appOpenFault);
        const QString database = c.appOpenFault ? run.databaseFile() : QString();

        const meta::BackupOutcome saved =
            meta::Backup(run.session_.metaLink(), run.session_.phones.phoneRecord(), 1, database,
                         QStringLiteral("A1"), QStringLiteral("V2.0"));
        EXPECT_FALSE(saved.anySaved());
        EXPECT_FALSE(QDir(run.home_.file("CalData")).exists());
        EXPECT_EQ(countOf(run.bus_.trace(), "meta_app 14"), 0);
    }
}

TEST_F(CalibrationTest, TheDetailedRestoreAsksForCapabilitiesWithClearedBits) {
    // A phone without capability bits: a byte passed uncleared would make
    // the restore write a TX variant and band blocks the backup never read.
    connectPhone(kFull + QStringList{"--capabilities", "0"});
    ASSERT_TRUE(backup().detailedSaved);
    QDir(home_.file("CalData/backup0_" + before_.imei1)).removeRecursively();
    flash();

    EXPECT_TRUE(restore());
    const QStringList calls = restoreCalls();
    EXPECT_EQ(countOf(calls, "meta_dll 474"), 1);
    EXPECT_EQ(countOf(calls, "meta_dll 296 META_Rf_SetBBTxCfg"), 0);
    EXPECT_EQ(countOf(calls, "meta_app 119"), 0);
    expectDetailedItemsBack(false);
}

}  // namespace
