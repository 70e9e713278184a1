/*
 * Tests how the flash library loads a package's scatter file and its extra images into the
 * session's flash preparation state, using the fixture's traced virtual phone. Each test writes a
 * package tree into Temp/ with phonesim and calls ReadFlashSettings first. It then calls
 * LoadPackageScatter, AdjustFirstImage or the download-agent steps, and checks the node, the image
 * list, the traced calls and the recorded boxes. Helpers reduce a node or an image list to one
 * line of text, so a whole expectation fits in one table row. The last test runs the full
 * preparation on a separate thread from a real archive.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "flash/flashsettings.h"
#include "flashsettings_fixture.h"
#include "platform/archive.h"

namespace {

// Hexadecimal without a prefix, so a pin left unset shows as ffff.
QString pin(std::uint32_t value) { return QString::number(value, 16); }

// The node's extras, with paths relative to the package folder.
QString extras(const flash::MultiLoadNode& node) {
    // Only file names are shown, so expectations do not depend on the temporary folder's location.
    const auto name = [](const QString& path) { return QFileInfo(path).fileName(); };
    // Order: secure flag, size and file; cust flag and file; gps folder present and gps enabled;
    // then the power, reset, standby and 32k pins.
    return QStringLiteral("secure=%1 %2 %3 cust=%4 %5 gps=%6 %7 pins=%8,%9,%10,%11")
        .arg(node.secureRoEnabled)
        .arg(node.secureRoSize)
        .arg(name(node.secureRoPath))
        .arg(node.custParaEnabled)
        .arg(name(node.custParaPath))
        .arg(node.gpsFolderPresent)
        .arg(node.gpsEnabled)
        .arg(pin(node.gpsPowerPin), pin(node.gpsResetPin), pin(node.gpsStandbyPin),
             pin(node.gps32kPin));
}

// Each row as name:kind, with the kind as its integer value, joined by spaces.
QString imageRows(const std::vector<flash::ImageRow>& rows) {
    QStringList shown;
    for (const flash::ImageRow& row : rows)
        shown << QStringLiteral("%1:%2").arg(row.name).arg(static_cast<int>(row.kind));
    return shown.join(' ');
}

// Package options with only the three extras chosen; every other field keeps PackageOptions'
// defaults.
phonesim::PackageOptions options(bool secureRo, bool custPara, bool gps) {
    phonesim::PackageOptions o;
    o.secureRo = secureRo;
    o.custPara = custPara;
    o.gps = gps;
    return o;
}

// change edits the Temp folder after the package is written and before the settings are read, so a
// case can add, replace or remove package files.
struct ExtrasCase {
    const char* name;
    phonesim::PackageOptions package;
    void (*change)(QDir temp);
    const char* expected;
};

// The case that leaves the written package as it is.
void none(QDir) {}
// ASSERT inside a void helper only returns from the helper, so a failed open leaves the test
// running without that file.
void write(const QDir& temp, const QString& name, const QByteArray& bytes) {
    QFile file(temp.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const ExtrasCase kExtrasCases[] = {
    {"plain", options(false, false, false), none,
     "secure=0 0  cust=0  gps=0 0 pins=ffff,ffff,ffff,ffff"},
    {"secure ro of 1001 bytes", options(true, false, false), none,
     "secure=1 1002 SECURE_RO cust=0  gps=0 0 pins=ffff,ffff,ffff,ffff"},
    {"secure ro not allowed by the set", options(false, false, false),
     [](QDir t) { write(t, "SECURE_RO", QByteArray(8, 'x')); },
     "secure=0 8 SECURE_RO cust=0  gps=0 0 pins=ffff,ffff,ffff,ffff"},
    {"secure ro empty", options(true, false, false), [](QDir t) { write(t, "SECURE_RO", {}); },
     "secure=0 0  cust=0  gps=0 0 pins=ffff,ffff,ffff,ffff"},
    {"cust para", options(false, true, false), none,
     "secure=0 0  cust=1 CUST_PARA gps=0 0 pins=ffff,ffff,ffff,ffff"},
    {"cust para allowed but missing", options(false, true, false),
     [](QDir t) { t.remove("CUST_PARA"); }, "secure=0 0  cust=1  gps=0 0 pins=ffff,ffff,ffff,ffff"},
    {"gps", options(false, false, true), none, "secure=0 0  cust=0  gps=1 1 pins=c,d,e,f"},
    {"gps without gps.ini", options(false, false, true), [](QDir t) { t.remove("GPS/gps.ini"); },
     "secure=0 0  cust=0  gps=1 0 pins=ffff,ffff,ffff,ffff"},
    {"gps without an image", options(false, false, true),
     [](QDir t) { t.remove("GPS/gps_fw.bin"); },
     "secure=0 0  cust=0  gps=1 0 pins=ffff,ffff,ffff,ffff"},
    {"gps M-core, pins not set", options(false, false, true),
     [](QDir t) {
         // Only the reset pin is given, so the other three pins stay ffff.
         t.remove("GPS/gps_fw.bin");
         write(t, "GPS/M-core", "GPS");
         write(t, "GPS/gps.ini", "[GPIO]\ngpio_gps_reset_pin=3\n");
     },
     "secure=0 0  cust=0  gps=1 1 pins=ffff,3,ffff,ffff"},
};

class PackageExtras : public FlashSettingsTest, public ::testing::WithParamInterface<ExtrasCase> {};

// Every case loads successfully, so no box is expected, and the scatter path is always
// Temp/scatter_A1.txt.
TEST_P(PackageExtras, RecordedBesideTheScatterFile) {
    writePackage(GetParam().package);
    GetParam().change(QDir(home(QStringLiteral("Temp"))));
    flash::ReadFlashSettings(*session_);
    ASSERT_TRUE(flash::LoadPackageScatter(*session_));
    EXPECT_EQ(extras(session_->flash.node), QString::fromUtf8(GetParam().expected));
    EXPECT_EQ(session_->flash.node.scatterPath, home(QStringLiteral("Temp/scatter_A1.txt")));
    EXPECT_TRUE(boxes_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, PackageExtras, ::testing::ValuesIn(kExtrasCases));

// One package layout: the image rows LoadPackageScatter builds, the image set kind stored in the
// settings, and the adjustment calls AdjustFirstImage makes.
struct ListCase {
    const char* name;
    bool nand;
    bool bootLoader;
    const char* rows;
    std::int32_t imageSetKind;
    std::vector<const char*> adjust;  // ordinals 124 and 50
};

class ImageList : public FlashSettingsTest, public ::testing::WithParamInterface<ListCase> {};

// A NAND package with a boot loader gets set kind 2, the first row NFB-BootLoader and a 124 call.
// A NOR package with a boot loader gets a 50 call instead. Without a boot loader both layouts give
// plain ROM and FAT rows and neither call.
TEST_P(ImageList, RowKindsAndTheFirstRowsAdjustment) {
    const ListCase& c = GetParam();
    phonesim::PackageOptions package;
    package.nand = c.nand;
    package.bootLoader = c.bootLoader;
    writePackage(package);
    flash::ReadFlashSettings(*session_);
    ASSERT_TRUE(flash::LoadPackageScatter(*session_));
    flash::AdjustFirstImage(*session_);
    EXPECT_EQ(imageRows(session_->flash.imageList), QString::fromUtf8(c.rows));
    EXPECT_EQ(session_->flash.settings.imageSetKind, c.imageSetKind);
    EXPECT_EQ(calls({"124", "50"}), QStringList(c.adjust.begin(), c.adjust.end()));
    // Call 123 is expected once when the set kind equals kNandImageSet, and never otherwise.
    EXPECT_EQ(calls({"123"}).size(), c.imageSetKind == flash::kNandImageSet ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImageList,
    ::testing::Values(ListCase{"nor", false, true, "BOOTLOADER:2 ROM:3 FAT:3", 0, {"50 0 0 -> 0"}},
                      ListCase{
                          "nand", true, true, "NFB-BootLoader:0 ROM:1 FAT:1", 2, {"124 0 -> 0"}},
                      ListCase{"nor without boot loader", false, false, "ROM:3 FAT:3", 0, {}},
                      ListCase{"nand without boot loader", true, false, "ROM:3 FAT:3", 0, {}}));

// Without a package, reading the settings still makes calls 144, 16 and 51 once each. The image
// list stays empty, so AdjustFirstImage makes no adjustment call.
TEST_F(FlashSettingsTest, SettingsBuildAnEmptyListAndNothingIsAdjusted) {
    flash::ReadFlashSettings(*session_);
    flash::AdjustFirstImage(*session_);
    EXPECT_TRUE(session_->flash.imageList.empty());
    EXPECT_EQ(calls({"144", "16", "51"}).size(), 3);
    EXPECT_TRUE(calls({"124", "50"}).isEmpty());
}

// A reload with options that forbid every extra clears the three flags and gps enabled. The sizes,
// paths and pins from the first load stay in the node. The GPS folder and scatter file are deleted
// first, so that only what the new options write is present.
TEST_F(FlashSettingsTest, ExtrasLoseTheirFlagsWhenTheNextSetForbidsThem) {
    writePackage(options(true, true, true));
    flash::ReadFlashSettings(*session_);
    ASSERT_TRUE(flash::LoadPackageScatter(*session_));
    ASSERT_EQ(extras(session_->flash.node),
              QStringLiteral("secure=1 1002 SECURE_RO cust=1 CUST_PARA gps=1 1 pins=c,d,e,f"));
    QDir(home(QStringLiteral("Temp/GPS"))).removeRecursively();
    QFile::remove(home(QStringLiteral("Temp/scatter_A1.txt")));
    ASSERT_EQ(
        phonesim::writePackageTree(home(QStringLiteral("Temp")), options(false, false, false)),
        QString());
    ASSERT_TRUE(flash::LoadPackageScatter(*session_));
    EXPECT_EQ(extras(session_->flash.node),
              QStringLiteral("secure=0 1002 SECURE_RO cust=0 CUST_PARA gps=0 0 pins=c,d,e,f"));
}

// boxes lists the expected messages; an empty list means the refusal shows nothing.
struct ScatterCase {
    const char* name;
    const char* fault;  // "key=value"
    std::vector<QString> boxes;
};

class ScatterRefused : public FlashSettingsTest,
                       public ::testing::WithParamInterface<ScatterCase> {};

// Whatever the fault, the load returns false, records no scatter path and makes no 52 call. It
// also leaves the secure flag cleared, even though the package allows it.
TEST_P(ScatterRefused, FalseWithItsMessageAndNothingRecorded) {
    writePackage(options(true, true, true));
    const QStringList fault = QString::fromUtf8(GetParam().fault).split('=');
    bus_.setFault(fault[0], fault[1]);
    flash::ReadFlashSettings(*session_);
    EXPECT_FALSE(flash::LoadPackageScatter(*session_));
    EXPECT_EQ(boxes_, QStringList(GetParam().boxes.begin(), GetParam().boxes.end()));
    EXPECT_TRUE(session_->flash.node.scatterPath.isEmpty());
    EXPECT_TRUE(calls({"52"}).isEmpty());
    EXPECT_EQ(session_->flash.node.secureRoEnabled, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ScatterRefused,
                         ::testing::Values(ScatterCase{"5012", "scatter=5012", {}},
                                           ScatterCase{"5013", "scatter=5013", {}},
                                           ScatterCase{"5014", "scatter=5014", {}},
                                           ScatterCase{"5011", "scatter=5011", {kBadFormat}},
                                           ScatterCase{"5015", "scatter=5015", {kBadFormat}},
                                           ScatterCase{"busy", "busy=1", {kBusy}}));

// scatfile.bin is ignored without any call. scat_b.txt.old is passed once to call 15, is refused,
// and brings kBadFormat.
TEST_F(FlashSettingsTest, WithoutAScatterTextFileNothingIsLoaded) {
    flash::ReadFlashSettings(*session_);
    EXPECT_FALSE(flash::LoadPackageScatter(*session_));
    home_.write(QStringLiteral("Temp/scatfile.bin"), "x");
    EXPECT_FALSE(flash::LoadPackageScatter(*session_));
    EXPECT_TRUE(calls({"15"}).isEmpty());
    home_.write(QStringLiteral("Temp/scat_b.txt.old"), "x");
    EXPECT_FALSE(flash::LoadPackageScatter(*session_));
    EXPECT_EQ(calls({"15"}).size(), 1);
    EXPECT_EQ(boxes_, QStringList{kBadFormat});
}

// A package made by phonesim, unpacked by the real 7z, prepared in the order
// and on the kind of thread of the install page.
TEST_F(FlashSettingsTest, PreparesARealPackage) {
    const QString archive = home(QStringLiteral("package.7z"));
    ASSERT_EQ(phonesim::buildPackage(archive, options(true, true, true)), QString());
    const QString temp = home(QStringLiteral("Temp"));
    ASSERT_TRUE(platform::extractArchive({QStringLiteral("x"), archive, QStringLiteral("-o") + temp,
                                          QStringLiteral("-y")})
                    .ok());
    // Both files are named by full path in the settings, so ReadFlashSettings can load them before
    // the steps below.
    home_.write(QStringLiteral("auth/MTK_AllInOne_DA.bin"), "DA");
    home_.write(QStringLiteral("auth/TEST_AUTH_MTK.auth"), "AUTH");
    writeSettings(QStringLiteral("[FORM]\nbin=%1\nAUTH_File=%2\n")
                      .arg(home(QStringLiteral("auth/MTK_AllInOne_DA.bin")),
                           home(QStringLiteral("auth/TEST_AUTH_MTK.auth"))));

    // These are written inside the lambda on the other thread and read only after
    // runOnPreparationThread has waited for that thread to finish.
    bool daLoaded = false, scatterLoaded = false;
    flash::DownloadAgentCheck check = flash::kDownloadAgentCheckFailed;
    runOnPreparationThread([&] {
        flash::ReadFlashSettings(*session_);
        daLoaded = flash::LoadDownloadAgent(*session_, flash::downloadAgentPath());
        scatterLoaded = flash::LoadPackageScatter(*session_);
        flash::AdjustFirstImage(*session_);
        check = flash::CheckDownloadAgent(*session_);
    });

    EXPECT_TRUE(daLoaded);
    EXPECT_TRUE(scatterLoaded);
    EXPECT_EQ(check, flash::kDownloadAgentReady);
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(imageRows(session_->flash.imageList), QStringLiteral("BOOTLOADER:2 ROM:3 FAT:3"));
    EXPECT_EQ(extras(session_->flash.node),
              QStringLiteral("secure=1 1002 SECURE_RO cust=1 CUST_PARA gps=1 1 pins=c,d,e,f"));
    // Each traced call becomes its ordinal, with "!" appended when it did not end in " -> 0". The
    // expected string therefore shows both the order and that every call succeeded.
    QStringList order;
    for (const QString& line : calls({"13", "25", "34", "129", "117", "47", "48", "92", "32", "133",
                                      "144", "16", "51", "15", "52", "123", "124", "50", "27"}))
        order << line.section(' ', 0, 0) + (line.endsWith(QLatin1String(" -> 0")) ? "" : "!");
    // Calls 47, 48, 32, 144, 16 and 51 each appear twice, so later steps repeat calls the settings
    // read already made, in the order fixed here.
    EXPECT_EQ(order.join(' '), QStringLiteral("13 25 34 129 117 47 48 92 32 133 47 48 144 16 51 "
                                              "32 15 52 144 16 51 50 27"));
}

}  // namespace
