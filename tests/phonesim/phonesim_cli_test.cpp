// The phonesim command line, the package it builds and the rules the
// virtual phone shares with the program.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "core/faults.h"
#include "core/package.h"
#include "core/rules.h"
#include "core/scatter.h"
#include "core/status.h"
#include "platform/text_codec.h"
#include "support/build_tree.h"
#include "support/temp_folder.h"

namespace {

// Folder holding the phonesim program; the program name is appended to it directly.
const QString kBin = build_tree::programsFolder();

struct Result {
    int exitCode;
    QString output;
};

// Returns both the exit code and the standard output without judging either, unlike
// PhoneBench::phonesim. This lets tests expect refusal codes such as 1 or 2 without a failure
// being recorded. Each run waits at most 30 seconds.
Result phonesim(const QStringList& arguments) {
    QProcess process;
    process.start(kBin + "phonesim", arguments);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// Returns the text after "key: " on the first matching line, or an empty string when no line
// matches. An absent key and an empty value therefore look the same, and the basic preset's imei2
// check relies on that.
QString line(const QString& output, const QString& key) {
    for (const QString& text : output.split('\n'))
        if (text.startsWith(key + ": ")) return text.mid(key.size() + 2);
    return {};
}

// Each pair is the IMEI digits and the expected check digit. For 49015420323751, doubling every
// second digit from the right and adding the digits gives 52, and (10 - 52 % 10) % 10 = 8. The
// all-zero input sums to 0 and gives 0.
TEST(Rules, ImeiCheckDigitIsTheLuhnDigit) {
    const std::pair<const char*, int> cases[] = {{"49015420323751", 8},
                                                 {"35209900176148", 1},
                                                 {"00000000000000", 0},
                                                 {"356938035643809", 9}};
    for (const auto& [imei, digit] : cases)
        EXPECT_EQ(phonesim::imeiCheckDigit(imei), digit) << imei;
    // Thirteen digits, or a letter among the digits, gives no digit at all rather than a wrong
    // one.
    EXPECT_EQ(phonesim::imeiCheckDigit("3569380356438"), std::nullopt);
    EXPECT_EQ(phonesim::imeiCheckDigit("35693803564A80"), std::nullopt);
}

TEST(Rules, BluetoothAddressFromTheBarcode) {
    // btAddressBytes accepts only twelve hex digits: eleven digits or a non-hex pair give nullopt.
    EXPECT_EQ(phonesim::btAddressTextFromBarcode("ABC12345678"), "A4AE03D0C000");
    EXPECT_EQ(phonesim::btAddressBytes("A4AE03D0C000"), QByteArray::fromHex("A4AE03D0C000"));
    EXPECT_EQ(phonesim::btAddressBytes("A4AE03D0C00"), std::nullopt);
    EXPECT_EQ(phonesim::btAddressBytes("A4AE03D0C0ZZ"), std::nullopt);
}

TEST(Scatter, BrokenScatterFilesGiveTheLibraryStatus) {
    namespace st = phonesim::status;
    // Each broken form maps to its own status: a file with no image line, a non-numeric address, a
    // path that climbs out of the folder, an unknown line, the same image name twice, and an image
    // file that is not there.
    const std::pair<QByteArray, std::int32_t> cases[] = {
        {"PROJECT A1\nIMAGE ROM 0x0 ROM.bin\n", st::kOk},
        {"PROJECT A1\n", st::kBadScatter},
        {"PROJECT A1\nIMAGE ROM zz ROM.bin\n", st::kBadScatter},
        {"PROJECT A1\nIMAGE ROM 0x0 ../ROM.bin\n", st::kBadScatter},
        {"PROJECT A1\nUNKNOWN LINE\nIMAGE ROM 0x0 ROM.bin\n", st::kBadScatter},
        {"IMAGE ROM 0x0 ROM.bin\nIMAGE ROM 0x10 ROM.bin\n", st::kDuplicateImage},
        {"IMAGE ROM 0x0 MISSING.bin\n", st::kImageFileMissing},
    };
    TempFolder folder;
    // ROM.bin stays present for every case, so only MISSING.bin can trigger the missing-file
    // status; scatter.txt is rewritten in place each time.
    folder.write("ROM.bin", "rom");
    for (const auto& [text, expected] : cases) {
        folder.write("scatter.txt", text);
        phonesim::Scatter scatter;
        EXPECT_EQ(phonesim::readScatter(folder.file("scatter.txt"), &scatter), expected)
            << text.data();
    }
    QByteArray many;
    // Writes kMaxImages + 1 lines with distinct names, all at address 0x0 and all pointing at the
    // existing ROM.bin, so only the count can fail.
    for (int i = 0; i <= phonesim::kMaxImages; ++i)
        many += "IMAGE I" + QByteArray::number(i) + " 0x0 ROM.bin\n";
    folder.write("scatter.txt", many);
    phonesim::Scatter scatter;
    EXPECT_EQ(phonesim::readScatter(folder.file("scatter.txt"), &scatter), st::kTooManyImages);
}

TEST(PhonesimCommand, PresetsMakeTheTemplatesTheyName) {
    TempFolder folder;
    // The first create passes no --preset. The full checks below show what that default gives: two
    // 15-digit IMEIs, version A1_V1.0, no port until plugged, and NVRAM files. The basic preset
    // has no second IMEI and an empty nvram folder.
    ASSERT_EQ(phonesim({"create", folder.file("full")}).exitCode, 0);
    ASSERT_EQ(phonesim({"create", folder.file("basic"), "--preset", "basic"}).exitCode, 0);
    const QString full = phonesim({"state", folder.file("full")}).output;
    const QString basic = phonesim({"state", folder.file("basic")}).output;
    EXPECT_EQ(line(full, "imei1").size(), 15);
    EXPECT_EQ(line(full, "imei2").size(), 15);
    EXPECT_EQ(line(basic, "imei2"), "");
    EXPECT_EQ(line(full, "version"), "A1_V1.0");
    EXPECT_EQ(line(full, "port"), "unplugged");
    EXPECT_TRUE(QFile::exists(folder.file("full/nvram/NVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID")));
    EXPECT_TRUE(QFile::exists(folder.file("full/nvram/NVRAM_EF_WIFI_MAC_ADDRESS_LID")));
    EXPECT_TRUE(QDir(folder.file("basic/nvram")).isEmpty());
    EXPECT_EQ(phonesim({"create", folder.file("full")}).exitCode, 1);  // never overwritten
}

TEST(PhonesimCommand, CreateOptionsOverrideThePreset) {
    TempFolder folder;
    // Each option must show up in phone.ini under its own key, and --model and --version are
    // joined as software=Q7_V3.
    ASSERT_EQ(phonesim({"create", folder.file("p"), "--preset", "basic", "--second-imei",
                        "--bt-chip", "33", "--apc", "newer", "--model", "Q7", "--version", "V3"})
                  .exitCode,
              0);
    QFile ini(folder.file("p/phone.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains("second_imei=1"));
    EXPECT_TRUE(text.contains("bt_chip=33"));
    EXPECT_TRUE(text.contains("apc_format=newer"));
    EXPECT_TRUE(text.contains("software=Q7_V3"));
    // A model name containing an underscore is refused with exit code 2.
    EXPECT_EQ(phonesim({"create", folder.file("q"), "--model", "A_1"}).exitCode, 2);
}

TEST(PhonesimCommand, PlugFaultAndTrace) {
    TempFolder folder;
    // The bus variable stays set for the rest of the test process after this test ends.
    qputenv("PHONESIM_BUS", folder.file("bus").toUtf8());
    ASSERT_EQ(phonesim({"create", folder.file("p")}).exitCode, 0);
    EXPECT_EQ(phonesim({"plug", folder.file("p"), "--port", "9"}).exitCode, 0);
    EXPECT_EQ(line(phonesim({"state", folder.file("p")}).output, "port"), "9");
    // A known fault key with a valid value is accepted, and an unknown key exits with 2.
    EXPECT_EQ(phonesim({"fault", folder.file("p"), "connect", "1010"}).exitCode, 0);
    EXPECT_EQ(phonesim({"fault", folder.file("p"), "no_such_fault", "1"}).exitCode, 2);
    EXPECT_EQ(phonesim({"fault", folder.file("p"), "--clear"}).exitCode, 0);
    EXPECT_EQ(phonesim({"unplug", folder.file("p")}).exitCode, 0);
    EXPECT_EQ(line(phonesim({"state", folder.file("p")}).output, "port"), "unplugged");
    // No library call has reached this phone, so its trace is empty.
    EXPECT_EQ(phonesim({"trace", folder.file("p")}).output, "");
    // state on a folder that was never created exits with 1, not 2.
    EXPECT_EQ(phonesim({"state", folder.file("none")}).exitCode, 1);
}

TEST(PhonesimCommand, StateShowsTheFaultsThatAreSet) {
    TempFolder folder;
    ASSERT_EQ(phonesim({"create", folder.file("p")}).exitCode, 0);
    ASSERT_EQ(phonesim({"fault", folder.file("p"), "folder_load", "1030"}).exitCode, 0);
    ASSERT_EQ(phonesim({"fault", folder.file("p"), "unplug_at", "brom:10"}).exitCode, 0);
    const QString state = phonesim({"state", folder.file("p")}).output;
    // Each fault that is set gets its own "fault: key=value" line, and protected data is shown as
    // a 16-character value. After --clear, no fault line remains.
    EXPECT_TRUE(state.contains("fault: folder_load=1030\n"));
    EXPECT_TRUE(state.contains("fault: unplug_at=brom:10\n"));
    EXPECT_EQ(line(state, "protected data").size(), 16);
    ASSERT_EQ(phonesim({"fault", folder.file("p"), "--clear"}).exitCode, 0);
    EXPECT_FALSE(phonesim({"state", folder.file("p")}).output.contains("fault:"));
}

// Arguments that are not understood change nothing and say why.
TEST(PhonesimCommand, RefusesWhatItDoesNotUnderstand) {
    TempFolder folder;
    ASSERT_EQ(phonesim({"create", folder.file("p")}).exitCode, 0);
    // One bad value per kind: an unknown apc format, a short IMEI, an unknown bridge, a
    // non-numeric chip, an unknown option, a flag missing its value, a non-numeric port, an
    // unknown package option, and malformed or out-of-range fault values.
    const QStringList refused[] = {
        {"create", folder.file("a"), "--apc", "sideways"},
        {"create", folder.file("b"), "--imei1", "12345"},
        {"create", folder.file("c"), "--bridge", "usb"},
        {"create", folder.file("d"), "--bt-chip", "many"},
        {"create", folder.file("e"), "--colour", "red"},
        {"create", folder.file("f"), "--barcode"},
        {"plug", folder.file("p"), "--port", "COM3"},
        {"package", folder.file("x.7z"), "--zip"},
        {"fault", folder.file("p"), "flash_stage", "nowhere"},
        {"fault", folder.file("p"), "flash_percent", "150"},
        {"fault", folder.file("p"), "no_brom_port", "yes"},
        {"fault", folder.file("p"), "connect", "often"},
        {"fault", folder.file("p"), "unplug_at", "brom"},
        {"fault", folder.file("p"), "range_6651", "7"},
    };
    for (const QStringList& arguments : refused) {
        const Result result = phonesim(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.join(' ').toStdString();
        // Every refusal must explain itself on standard output with the "phonesim: " prefix.
        EXPECT_TRUE(result.output.startsWith("phonesim: ")) << result.output.toStdString();
    }
    // None of the refused creates may leave its folder behind.
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        EXPECT_FALSE(QFile::exists(folder.file(name))) << name;
    // None of the refused faults may have been stored on the existing phone.
    EXPECT_FALSE(phonesim({"state", folder.file("p")}).output.contains("fault:"));
}

TEST(PhonesimCommand, HelpListsEveryOptionAndFaultKey) {
    const Result help = phonesim({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Options are listed by hand here.
    for (const char* option :
         {"--preset",      "--model",          "--version",       "--imei1",          "--imei2",
          "--second-imei", "--no-second-imei", "--custom-item",   "--no-custom-item", "--wlan",
          "--no-wlan",     "--bt-chip",        "--apc",           "--barcode",        "--chip-type",
          "--chip-id",     "--capabilities",   "--operations",    "--bridge",         "--port",
          "--clear",       "--nand",           "--no-bootloader", "--secure-ro",      "--cust-para",
          "--gps",         "--simple-list"})
        EXPECT_TRUE(help.output.contains(option)) << option;
    // Fault keys come from faultKeys(), so a newly added key is checked with no edit here. Each
    // key must appear indented by two spaces and followed by a space.
    for (const phonesim::FaultKey& fault : phonesim::faultKeys())
        EXPECT_TRUE(help.output.contains(QStringLiteral("  %1 ").arg(fault.key))) << fault.key;
    // Running with no arguments at all counts as a usage error and exits with 2.
    EXPECT_EQ(phonesim({}).exitCode, 2);
}

// The archive unpacks into what the program expects in its Temp folder.
QString unpack(const TempFolder& folder, const QStringList& options) {
    // Packs with the given options, then runs the 7z program found on the PATH to extract into
    // <folder>/Temp, overwriting with -y. Returns that path with a trailing slash so callers can
    // append file names directly.
    const QString archive = folder.file("pkg.7z");
    EXPECT_EQ(phonesim(QStringList{"package", archive} + options).exitCode, 0);
    QProcess sevenZip;
    sevenZip.start("7z", {"x", "-y", archive, "-o" + folder.file("Temp")});
    sevenZip.waitForFinished(30000);
    EXPECT_EQ(sevenZip.exitCode(), 0);
    return folder.file("Temp/");
}

TEST(PhonesimPackage, FullCopyPackageHoldsEveryPart) {
    TempFolder folder;
    const QString temp = unpack(
        folder, {"--model", "A1", "--version", "V2.1", "--secure-ro", "--cust-para", "--gps"});
    const QStringList names = QDir(temp).entryList(QDir::Files, QDir::Name);
    EXPECT_TRUE(names.contains("scatter_A1.txt"));
    EXPECT_TRUE(names.contains("database_A1_V2.1"));
    EXPECT_TRUE(names.contains("A1新特征.txt"));
    // SECURE_RO must have exactly this size. With --secure-ro the scatter also allows it, and the
    // scatter lists three images.
    EXPECT_EQ(QFileInfo(temp + "SECURE_RO").size(), 1001);
    EXPECT_TRUE(QFile::exists(temp + "CUST_PARA"));
    EXPECT_TRUE(QFile::exists(temp + "GPS/gps.ini"));
    EXPECT_TRUE(QFile::exists(temp + "config/qq2010/x.jar"));
    QFile list(temp + "config/piclist.cfg");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The copy list holds backslash paths, each ending in CRLF, one for each data file in the
    // config tree.
    EXPECT_EQ(list.readAll(), "\\qq2010\\x.jar\r\n\\photo\\b.jpg\r\n");
    phonesim::Scatter scatter;
    ASSERT_EQ(phonesim::readScatter(temp + "scatter_A1.txt", &scatter), 0);
    EXPECT_TRUE(scatter.secureRoAllowed);
    EXPECT_EQ(scatter.images.size(), 3u);
}

TEST(PhonesimPackage, SimpleCopyListSkipsTwelveGbkBytes) {
    TempFolder folder;
    // With --simple-list each line is a source, an asterisk and a destination. The first line
    // starts with a 12-byte folder prefix that is not ASCII.
    const QString temp = unpack(folder, {"--simple-list", "--nand"});
    QFile list(temp + "config/piclist.cfg");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray first = list.readLine();
    // The prefix is compared only after decoding with decodeOutsideText; the rest of the line is
    // compared as raw bytes.
    EXPECT_EQ(platform::decodeOutsideText(first.left(12)), "E:\\系统文件\\");
    EXPECT_EQ(first.mid(12), "Temp\\a.jpg*D:\\Photos\\a.jpg\r\n");
    EXPECT_TRUE(QFile::exists(temp + "a.jpg"));
    phonesim::Scatter scatter;
    ASSERT_EQ(phonesim::readScatter(temp + "scatter_A1.txt", &scatter), 0);
    EXPECT_TRUE(scatter.nand);
    EXPECT_EQ(scatter.tableImages().size(), 2u);  // the NAND boot loader stands apart
}

TEST(PhonesimPackage, RefusesNamesThatAreNotPlain) {
    TempFolder folder;
    // A version containing ../ is refused with exit code 1 before any archive file is written.
    EXPECT_EQ(phonesim({"package", folder.file("p.7z"), "--version", "../x"}).exitCode, 1);
    EXPECT_FALSE(QFile::exists(folder.file("p.7z")));
}

// A data file of the copy list that cannot be written fails the package tree.
TEST(PhonesimPackage, UnwritableDataFileFailsTheTree) {
    // Both list styles are tried. A plain file config/photo, or a folder named ring.mp3 created by
    // writing a file inside it, blocks the path the tree needs. A non-empty return is the error
    // text.
    for (const bool simple : {false, true}) {
        TempFolder folder;
        folder.write(simple ? "ring.mp3/in-the-way" : "config/photo", "in the way");
        phonesim::PackageOptions options;
        options.simpleList = simple;
        EXPECT_NE(phonesim::writePackageTree(folder.path(), options), QString()) << simple;
    }
}

}  // namespace
