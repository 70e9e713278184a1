/*
 * Tests ReadFlashSettings and the download-agent and authentication steps that follow it. It
 * checks which settings keys fill which fields and their defaults, how hexadecimal words and
 * packet lengths are normalised, which traced phone calls each setting causes, and which box each
 * failure shows. Most tests write a settings file when the case has one, call ReadFlashSettings,
 * and compare a summary, trace lines or recorded boxes with the case. Parameterised suites name
 * their cases by the case text, with spaces turned into underscores.
 */
#include "flash/flashsettings.h"

#include <QFile>

#include "core/status.h"
#include "flashsettings_fixture.h"

namespace {

// Box texts these tests expect in addition to the fixture's two.
const QString kDamaged = QStringLiteral("在线升级: 升级配置文件损坏，请重新下载最新版本工具!");
const QString kLoadFailed = QStringLiteral("在线升级: 加载升级配置文件失败");

// A set word shows as 0x plus lowercase hex; a word left automatic shows "auto".
QString word(const flash::ConfigWord& value) {
    return value.pointer() ? QStringLiteral("0x%1").arg(*value.pointer(), 0, 16)
                           : QStringLiteral("auto");
}

// Every field the keys fill, in the order of the keys.
QString summary(const flash::FlashSettings& s) {
    return QStringLiteral(
               "project=%1 pull=%2 emi0=%3 emi1=%4 retry=%5 erase=%6 layout=%7 eco=%8 "
               "format=%9 nor=%10+%11 nand=%12+%13 packet=%14 sync=%15 speedup=%16 nandacc=%17")
        .arg(s.projectIdCheck)
        .arg(s.pullDownGpio17)
        .arg(word(s.emiBanks[0]), word(s.emiBanks[1]))
        .arg(s.startCommandRetryCount)
        .arg(s.eraseValidation)
        .arg(s.layoutCheck)
        .arg(s.chipVersionCheck)
        .arg(s.formatAfterDownloadOption)
        .arg(s.norFormat.start, 0, 16)
        .arg(s.norFormat.length, 0, 16)
        .arg(s.nandFormat.start, 0, 16)
        .arg(s.nandFormat.length, 0, 16)
        .arg(s.packetLength)
        .arg(s.fullSyncCount)
        .arg(s.speedUp)
        .arg(word(s.nandAccess));
}

struct SettingsCase {
    const char* name;
    const char* ini;       // nullptr: no settings file
    const char* expected;  // nullptr: every default
};

// What ReadFlashSettings gives with no file or with empty sections. The cases spell a section as
// both "download" and "DOWNLOAD", and both are read.
const QString kDefaults = QStringLiteral(
    "project=1 pull=1 emi0=auto emi1=auto retry=1 erase=0 layout=1 eco=1 format=0 "
    "nor=e00000+200000 nand=0+8000000 packet=1024 sync=1 speedup=1 nandacc=auto");

// In the full case, erase_validation=5 reads as 1, and sync count 259 (0x103) keeps only its low
// byte, 3. With a bank's auto key at 0, its word is read as hex with or without 0x, and the
// non-hex "zzz" gives 0x0.
const SettingsCase kSettingsCases[] = {
    {"no file", nullptr, nullptr},
    {"empty sections", "[FORM]\n[EMI]\n[DOWNLOAD]\n", nullptr},
    {"every key set",
     "[download]\ncompare_resource_project_id=0\nchk_tgt_resource_layout=0\n"
     "check_bbchip_eco_ver=0\nFormatAfterDownloadOption=3\n"
     "[FORM]\npull_down_gpio17=0\nbrom_start_cmd_retry_count=7\nerase_validation=5\n"
     "FormatStartAddr=0x100\nformatlength=200\nNandFormatStartAddr=0X300\nNandFormatLength=400\n"
     "[EMI]\nbank0_auto=0\nbank0_cfg=0x1234\nbank1_auto=0\nbank1_cfg=ABCD\n"
     "nand_acccon_auto=0\nnand_acccon=0x55\n"
     "[TRANS_OPTION]\npacket_length=4096\nbaudrate_full_sync_count=259\n"
     "speedup_brom_baudrate=0\n",
     "project=0 pull=0 emi0=0x1234 emi1=0xabcd retry=7 erase=1 layout=0 eco=0 format=3 "
     "nor=100+200 nand=300+400 packet=4096 sync=3 speedup=0 nandacc=0x55"},
    {"bank 1 word not hexadecimal", "[EMI]\nbank1_auto=0\nbank1_cfg=zzz\n",
     "project=1 pull=1 emi0=auto emi1=0x0 retry=1 erase=0 layout=1 eco=1 format=0 "
     "nor=e00000+200000 nand=0+8000000 packet=1024 sync=1 speedup=1 nandacc=auto"},
};

class SettingsKeys : public FlashSettingsTest,
                     public ::testing::WithParamInterface<SettingsCase> {};

// In every case currentNode points at the session's own node and no box is shown.
TEST_P(SettingsKeys, EachKeyFillsItsFieldOrDefault) {
    const SettingsCase& c = GetParam();
    if (c.ini) writeSettings(QString::fromUtf8(c.ini));
    flash::ReadFlashSettings(*session_);
    EXPECT_EQ(summary(session_->flash.settings),
              c.expected ? QString::fromUtf8(c.expected) : kDefaults);
    EXPECT_EQ(session_->flash.currentNode, &session_->flash.node);
    EXPECT_TRUE(boxes_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsKeys, ::testing::ValuesIn(kSettingsCases));

// Five handles are created, all distinct and non-zero. The project-id setting of 0 is passed
// through call 92, and the baud-rate index comes out as 4.
TEST_F(FlashSettingsTest, ReadsCreateTheHandlesAndPassTheProjectIdCheck) {
    writeSettings(QStringLiteral("[DOWNLOAD]\ncompare_resource_project_id=0\n"));
    flash::ReadFlashSettings(*session_);
    const flash::FlashPreparation& prepared = session_->flash;
    const QList<std::int32_t> handles{prepared.node.downloadHandle, prepared.settings.daHandle,
                                      prepared.settings.readBackHandle,
                                      prepared.settings.authHandle, prepared.settings.spareHandle};
    EXPECT_EQ(QSet<std::int32_t>(handles.begin(), handles.end()).size(), 5);
    EXPECT_FALSE(handles.contains(0));
    EXPECT_EQ(calls({"92"}), QStringList{"92 compare=0 -> 0"});
    EXPECT_EQ(prepared.settings.baudRateIndex, 4);
}

// Surrounding spaces and an optional 0x or 0X are skipped, and digits are read up to the first
// non-hex character. No digits, or a leading minus, gives 0. Any value beyond 32 bits saturates at
// 0xFFFFFFFF.
TEST(FlashSettingsValues, HexadecimalText) {
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"0x00004102", 0x4102},
        {"4102", 0x4102},
        {"0XaBc", 0xABC},
        {" 0x10 ", 0x10},
        {"12zz", 0x12},
        {"zz", 0},
        {"", 0},
        {"0x", 0},
        {"0xFFFFFFFF", 0xFFFFFFFF},
        {"0x100000000", 0xFFFFFFFF},
        {"123456789ABCDEF", 0xFFFFFFFF},
        {"-5", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flash::parseHexWord(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Only options 2 and 3 turn anything on: 2 gives both switches and 3 only the first. Options 0, 1,
// 4 and negative values give neither.
TEST(FlashSettingsValues, FormatAfterDownloadOptionGivesTheTwoSwitches) {
    const struct {
        std::int32_t option;
        std::array<std::uint32_t, 2> switches;
    } cases[] = {{0, {0, 0}}, {1, {0, 0}}, {2, {1, 1}}, {3, {1, 0}}, {4, {0, 0}}, {-2, {0, 0}}};
    for (const auto& c : cases) {
        flash::FlashSettings settings;
        settings.formatAfterDownloadOption = c.option;
        EXPECT_EQ(settings.formatSwitches(), c.switches) << c.option;
    }
}

struct PacketCase {
    const char* value;  // nullptr: key absent
    int applied;
};

class PacketLength : public FlashSettingsTest, public ::testing::WithParamInterface<PacketCase> {};

// An absent key, 2048, 512 and -1 all fall back to 1024. 65792, which is 65536 + 256, gives 256.
// 256, 4096, 10240 and 20480 are kept as given.
TEST_P(PacketLength, NormalisedStoredAndAppliedToBothHandles) {
    const PacketCase& c = GetParam();
    if (c.value) writeSettings(QStringLiteral("[TRANS_OPTION]\npacket_length=%1\n").arg(c.value));
    flash::ReadFlashSettings(*session_);
    EXPECT_EQ(session_->flash.settings.packetLength, c.applied);
    // 1024 first, then the setting, each to the download and read-back handle.
    const QString length = QStringLiteral(" length=%1 -> 0").arg(c.applied);
    EXPECT_EQ(calls({"47", "48"}), (QStringList{"47 length=1024 -> 0", "48 length=1024 -> 0",
                                                "47" + length, "48" + length}));
}

INSTANTIATE_TEST_SUITE_P(Table, PacketLength,
                         ::testing::Values(PacketCase{nullptr, 1024}, PacketCase{"4096", 4096},
                                           PacketCase{"2048", 1024}, PacketCase{"65792", 256},
                                           PacketCase{"256", 256}, PacketCase{"10240", 10240},
                                           PacketCase{"20480", 20480}, PacketCase{"-1", 1024},
                                           PacketCase{"512", 1024}));

// A call may contain %1, which is filled with kRefused where the phone refuses that call.
struct ReadBackCase {
    const char* name;
    const char* ini;
    std::vector<const char*> calls;  // ordinals 39, 53, 106 in order
};

// Status the virtual phone returns for a refused call, as text for the expected trace lines.
const QString kRefused = QString::number(phonesim::status::kBadArgument);

class ReadBackItems : public FlashSettingsTest,
                      public ::testing::WithParamInterface<ReadBackCase> {};

// For each item, call 39 gets the file name, which defaults to ROM_ plus the index. Only if that
// succeeds do 53 (item number and enable flag, default 1) and 106 (read flag, default 0) follow.
// Items are numbered by how many were added, so cal.bin becomes item 1. A count of zero or less
// makes no calls.
TEST_P(ReadBackItems, AddedItemsAloneAreEnabledAndFlagged) {
    writeSettings(QString::fromUtf8(GetParam().ini));
    flash::ReadFlashSettings(*session_);
    QStringList expected;
    // Lines without %1 come back from arg unchanged.
    for (const char* call : GetParam().calls) expected << QString::fromUtf8(call).arg(kRefused);
    EXPECT_EQ(calls({"39", "53", "106"}), expected);
}

const ReadBackCase kReadBackCases[] = {
    {"none", "[READBACK]\nreadback_count=0\nfile0=A\n", {}},
    {"negative", "[READBACK]\nreadback_count=-2\n", {}},
    {"defaults",
     "[READBACK]\nreadback_count=2\n",
     {"39 ROM_0 -> 0", "53 0 1 -> 0", "106 0 0 -> 0", "39 ROM_1 -> 0", "53 1 1 -> 0",
      "106 1 0 -> 0"}},
    {"refused item skipped",
     "[READBACK]\nreadback_count=3\nfile0=nv.bin\nfile0_enable=0\nfile0_read_flag=2\n"
     "startaddr0=0x10\nlength0=0x20\nlength1=0\nfile2=cal.bin\nfile2_read_flag=5\n",
     {"39 nv.bin -> 0", "53 0 0 -> 0", "106 0 2 -> 0", "39 ROM_1 -> %1", "39 cal.bin -> 0",
      "53 1 1 -> 0", "106 1 5 -> 0"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ReadBackItems, ::testing::ValuesIn(kReadBackCases));

// The DA and authentication files as Kestrup.ini names them.
struct LoadCase {
    const char* name;
    const char* fault;   // "key=value" on the phone, or nullptr
    const char* daFile;  // content of auth/da.bin, nullptr: no file
    bool loaded;
    std::vector<QString> boxes;
};

class DownloadAgentLoad : public FlashSettingsTest,
                          public ::testing::WithParamInterface<LoadCase> {};

// A busy phone, or a damaged or empty DA file, returns false with its box; a missing file returns
// false silently.
TEST_P(DownloadAgentLoad, ResultAndMessage) {
    const LoadCase& c = GetParam();
    if (c.fault) {
        const QStringList fault = QString::fromUtf8(c.fault).split('=');
        bus_.setFault(fault[0], fault[1]);
    }
    if (c.daFile) home_.write(QStringLiteral("auth/da.bin"), c.daFile);
    flash::ReadFlashSettings(*session_);
    EXPECT_EQ(flash::LoadDownloadAgent(*session_, home(QStringLiteral("auth/da.bin"))), c.loaded);
    EXPECT_EQ(boxes_, QStringList(c.boxes.begin(), c.boxes.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadAgentLoad,
    ::testing::Values(LoadCase{"loaded", nullptr, "DA", true, {}},
                      LoadCase{"busy", "busy=1", "DA", false, {kBusy}},
                      LoadCase{"damaged", "da_damaged=1", "DA", false, {kDamaged}},
                      LoadCase{"empty file", nullptr, "", false, {kDamaged}},
                      LoadCase{"missing file", nullptr, nullptr, false, {}}),
    [](const auto& info) {
        return QString::fromUtf8(info.param.name).replace(' ', '_').toStdString();
    });

// The settings are written and read four times in one test. Only the first round, whose bin key
// names an existing file, makes call 32; a missing file, a folder and an empty value make no call
// and show no box.
TEST_F(FlashSettingsTest, SettingsLoadTheDaFileOnlyWhenItExists) {
    home_.write(QStringLiteral("auth/da.bin"), "DA");
    for (const QString& bin : {QStringLiteral("auth/da.bin"), QStringLiteral("auth/none.bin"),
                               QStringLiteral("auth"), QString()}) {
        writeSettings(QStringLiteral("[FORM]\nbin=%1\n").arg(bin.isEmpty() ? bin : home(bin)));
        flash::ReadFlashSettings(*session_);
    }
    EXPECT_EQ(calls({"32"}), QStringList{"32 da.bin -> 0"});
    EXPECT_TRUE(boxes_.isEmpty());
}

struct AuthCase {
    const char* name;
    const char* setting;  // AUTH_File, relative to the program folder
    bool busy;
    std::vector<const char*> calls;
    std::vector<QString> boxes;
};

class AuthenticationFile : public FlashSettingsTest,
                           public ::testing::WithParamInterface<AuthCase> {};

// An empty AUTH_File makes no 133 call. A named file is passed by its file name, and a busy phone
// or a failed load each shows its own box.
TEST_P(AuthenticationFile, LoadedWhenNamedAndEveryFailureShown) {
    const AuthCase& c = GetParam();
    home_.write(QStringLiteral("auth/test.auth"), "AUTH");
    if (c.busy) bus_.setFault(QStringLiteral("busy"), QStringLiteral("1"));
    const QString setting = QString::fromUtf8(c.setting);
    writeSettings(
        QStringLiteral("[FORM]\nAUTH_File=%1\n").arg(setting.isEmpty() ? setting : home(setting)));
    flash::ReadFlashSettings(*session_);
    EXPECT_EQ(calls({"133"}), QStringList(c.calls.begin(), c.calls.end()));
    EXPECT_EQ(boxes_, QStringList(c.boxes.begin(), c.boxes.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AuthenticationFile,
    ::testing::Values(
        AuthCase{"not named", "", false, {}, {}},
        AuthCase{"loaded", "auth/test.auth", false, {"133 test.auth -> 0"}, {}},
        AuthCase{"busy", "auth/test.auth", true, {"133 test.auth -> 5005"}, {kBusy}},
        AuthCase{"missing", "auth/gone.auth", false, {"133 gone.auth -> 5003"}, {kLoadFailed}}),
    [](const auto& info) {
        return QString::fromUtf8(info.param.name).replace(' ', '_').toStdString();
    });

struct CheckCase {
    const char* name;
    const char* checkAnswer;  // the DA check's answer, once
    const char* daAfterLoad;  // new content of the DA file, nullptr: removed, "=": unchanged
    flash::DownloadAgentCheck result;
    int loads;
    std::vector<QString> boxes;
};

class DownloadAgentCheck : public FlashSettingsTest,
                           public ::testing::WithParamInterface<CheckCase> {};

// The DA is loaded while reading the settings; then the check's answer is set and the file
// optionally changed. Answer 0 means ready without a reload. 5006 and 5007 lead to a second load,
// whose outcome gives ready, damaged with kBadFormat, or a reload failure with kLoadFailed. Any
// other answer is a silent check failure.
TEST_P(DownloadAgentCheck, ReloadsWhenAskedAndReportsWhy) {
    const CheckCase& c = GetParam();
    home_.write(QStringLiteral("auth/da.bin"), "DA");
    writeSettings(QStringLiteral("[FORM]\nbin=%1\n").arg(home(QStringLiteral("auth/da.bin"))));
    flash::ReadFlashSettings(*session_);
    bus_.setFault(QStringLiteral("da_check"), QString::fromUtf8(c.checkAnswer));
    if (!c.daAfterLoad)
        QFile::remove(home(QStringLiteral("auth/da.bin")));
    else if (QByteArray(c.daAfterLoad) != "=")
        home_.write(QStringLiteral("auth/da.bin"), c.daAfterLoad);
    EXPECT_EQ(flash::CheckDownloadAgent(*session_), c.result);
    EXPECT_EQ(calls({"32"}).size(), c.loads);
    EXPECT_EQ(boxes_, QStringList(c.boxes.begin(), c.boxes.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadAgentCheck,
    ::testing::Values(
        CheckCase{"current", "0", "=", flash::kDownloadAgentReady, 1, {}},
        CheckCase{"changed reloaded", "5006", "=", flash::kDownloadAgentReady, 2, {}},
        CheckCase{"changed to empty", "5007", "", flash::kDownloadAgentDamaged, 2, {kBadFormat}},
        CheckCase{"removed", "5006", nullptr, flash::kDownloadAgentReloadFailed, 2, {kLoadFailed}},
        CheckCase{"other answer", "1234", "=", flash::kDownloadAgentCheckFailed, 1, {}}),
    [](const auto& info) {
        return QString::fromUtf8(info.param.name).replace(' ', '_').toStdString();
    });

// With no DA loaded, the check fails without showing any box.
TEST_F(FlashSettingsTest, CheckWithoutALoadedDaFailsSilently) {
    flash::ReadFlashSettings(*session_);
    EXPECT_EQ(flash::CheckDownloadAgent(*session_), flash::kDownloadAgentCheckFailed);
    EXPECT_TRUE(boxes_.isEmpty());
}

// With the phone busy, both steps run on another thread. The single busy box is still recorded,
// and it was answered on the main thread.
TEST_F(FlashSettingsTest, BoxesOfThePreparationThreadAreShownOnTheMainThread) {
    bus_.setFault(QStringLiteral("busy"), QStringLiteral("1"));
    home_.write(QStringLiteral("auth/da.bin"), "DA");
    runOnPreparationThread([this] {
        flash::ReadFlashSettings(*session_);
        flash::LoadDownloadAgent(*session_, home(QStringLiteral("auth/da.bin")));
    });
    EXPECT_EQ(boxes_, QStringList{kBusy});
    EXPECT_FALSE(boxOffMainThread_);
}

}  // namespace
