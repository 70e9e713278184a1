// What a flash blanks is what the two backup paths bring back: an upgrade
// made in the program's order keeps the protected data, one that leaves out
// a restore step does not.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include "calibration_steps.h"
#include "core/templates.h"
#include "phone_bench.h"

namespace {

enum class Path { Folder, Detailed };

struct Outcome {
    QString before, after;
    bool folderRestored = false;
};

// Connect, back up, flash, reconnect and restore; on the detailed path the
// folder load fails so that the restore falls back to the detailed items.
Outcome upgrade(const QStringList& createArguments, Path path, std::set<RestoreStep> leftOut = {}) {
    PhoneBench bench(createArguments);
    Outcome outcome;
    outcome.before = bench.phone().protectedDigest();
    EXPECT_EQ(bench.obtainHandle(), 0);
    std::uint32_t port = 0;
    EXPECT_EQ(bench.waitForPort(&port), 0);
    meta::MetaConnectReport report;
    EXPECT_EQ(bench.connect(port, &report), 0);
    const QString scatter = bench.writePackage({});
    CalibrationSteps steps(bench.handle(), report.chipType, bench.path("program"),
                           std::move(leftOut));
    EXPECT_TRUE(steps.backup(bench.databasePath()));
    EXPECT_TRUE(steps.detailedBackupCompleted());
    bench.endMetaMode();
    PhoneBench::Progress progress;
    EXPECT_EQ(bench.flash(bench.prepareFlash(scatter), &progress), 0);
    if (path == Path::Detailed) bench.setFault("folder_load", "1030");
    EXPECT_EQ(bench.waitAndConnect(), 0);
    steps.restore();
    outcome.folderRestored = steps.folderRestored();
    bench.endMetaMode();
    outcome.after = bench.phone().protectedDigest();
    return outcome;
}

const QStringList kFull = {"--preset", "full"};
const QStringList kBasic = {"--preset", "basic"};

TEST(ProtectedData, KeptByEitherPathOnEitherTemplate) {
    struct Case {
        const char* name;
        QStringList phone;
        Path path;
    };
    const Case cases[] = {
        {"full, folder", kFull, Path::Folder},
        {"full, detailed", kFull, Path::Detailed},
        {"basic, folder", kBasic, Path::Folder},
        {"basic, detailed", kBasic, Path::Detailed},
        {"narrow TX variant with band blocks, detailed",
         {"--operations", "META_Rf_SetBBTxCfg2", "--chip-id", "0x6229"},
         Path::Detailed},
        {"third TX variant, kind 33, detailed",
         {"--operations", "META_MISC_GetIMEILocation_r", "--bt-chip", "33"},
         Path::Detailed},
    };
    for (const Case& c : cases) {
        const Outcome outcome = upgrade(c.phone, c.path);
        EXPECT_EQ(outcome.folderRestored, c.path == Path::Folder) << c.name;
        EXPECT_EQ(outcome.after.toStdString(), outcome.before.toStdString()) << c.name;
    }
}

TEST(ProtectedData, ChangedWhenARestoreStepIsLeftOut) {
    struct Case {
        const char* name;
        QStringList phone;
        Path path;
        RestoreStep leftOut;
    };
    const Case cases[] = {
        {"full, folder, no folder load", kFull, Path::Folder, RestoreStep::FolderLoad},
        {"full, folder, no custom item", kFull, Path::Folder, RestoreStep::CustomItemWrite},
        {"full, folder, no Bluetooth address", kFull, Path::Folder, RestoreStep::BtAddressWrite},
        {"basic, folder, no IMEI", kBasic, Path::Folder, RestoreStep::ImeiWrite},
        {"full, detailed, no WLAN items", kFull, Path::Detailed, RestoreStep::WlanWrite},
        {"full, detailed, no IMEI", kFull, Path::Detailed, RestoreStep::ImeiWrite},
        {"full, detailed, no custom item", kFull, Path::Detailed, RestoreStep::CustomItemWrite},
        {"full, detailed, no band blocks", kFull, Path::Detailed, RestoreStep::BandBlockWrite},
        {"basic, detailed, no calibration", kBasic, Path::Detailed, RestoreStep::CalibrationWrite},
        {"basic, detailed, no APC tables", kBasic, Path::Detailed, RestoreStep::ApcWrite},
        {"basic, detailed, no range table", kBasic, Path::Detailed, RestoreStep::RangeWrite},
        {"basic, detailed, no barcode", kBasic, Path::Detailed, RestoreStep::BarcodeWrite},
        {"basic, detailed, no Bluetooth address", kBasic, Path::Detailed,
         RestoreStep::BtAddressWrite},
    };
    for (const Case& c : cases) {
        const Outcome outcome = upgrade(c.phone, c.path, {c.leftOut});
        EXPECT_NE(outcome.after.toStdString(), outcome.before.toStdString()) << c.name;
    }
}

// Every calibration file and NVRAM item is blank after a flash; the radio
// record keeps the firmware's settings without an address.
TEST(ProtectedData, FlashBlanksTheParameterStore) {
    PhoneBench bench(kFull);
    const QString before = bench.phone().protectedDigest();
    ASSERT_EQ(bench.obtainHandle(), 0);
    ASSERT_EQ(bench.waitAndConnect(), 0);
    bench.endMetaMode();
    PhoneBench::Progress progress;
    ASSERT_EQ(bench.flash(bench.prepareFlash(bench.writePackage({})), &progress), 0);

    const phonesim::Phone phone = bench.phone();
    EXPECT_NE(phone.protectedDigest(), before);
    const QDir cal(phone.folder() + "/cal");
    ASSERT_FALSE(cal.entryList(QDir::Files).isEmpty());
    for (const QString& name : cal.entryList(QDir::Files))
        EXPECT_EQ(phone.readCal(name).count('\0'), phone.readCal(name).size())
            << name.toStdString();
    const QStringList items = phone.listSetting("nvram_items");
    ASSERT_EQ(items.size(), 10);
    for (const QString& item : items) {
        const QByteArray blank = item == phonesim::btRadioItem(18)
                                     ? phonesim::packBtRadio(phonesim::defaultBtRadio())
                                     : QByteArray(phone.readItem(item).size(), '\0');
        EXPECT_EQ(phone.readItem(item), blank) << item.toStdString();
    }
}

// The detailed backup stops at a range value above 6650, before the IMEI
// reads; the folder backup does not read the range table.
TEST(ProtectedData, RangeValueAboveTheLimitStopsOnlyTheDetailedBackup) {
    PhoneBench bench(kFull);
    bench.setFault("range_6651", "3");
    ASSERT_EQ(bench.obtainHandle(), 0);
    std::uint32_t port = 0;
    ASSERT_EQ(bench.waitForPort(&port), 0);
    meta::MetaConnectReport report;
    ASSERT_EQ(bench.connect(port, &report), 0);
    bench.writePackage({});
    CalibrationSteps steps(bench.handle(), report.chipType, bench.path("program"));
    EXPECT_TRUE(steps.backup(bench.databasePath()));
    EXPECT_FALSE(steps.detailedBackupCompleted());
    const QStringList trace = bench.phonesim({"trace", bench.phoneFolder()}).split('\n');
    EXPECT_EQ(trace.filter(QRegularExpression("^meta_app 36 ")).size(), 1);
    EXPECT_EQ(trace.filter(QRegularExpression("^meta_dll 873 .*-> 0$")).size(), 1);
}

}  // namespace
