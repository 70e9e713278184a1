/*
 * Reads Kestrup.ini into session.flash.settings and passes the values on to the flash library
 * through the handles that ReadFlashSettings creates first. Every later call in this file relies
 * on those handles existing. Keys wraps the INI file: booleans are integers compared with zero,
 * and hex words go through parseHexWord. ReadFlashSettings applies the packet length twice, first
 * a default before reading and then the file's value at the end, each time through
 * SetPacketLength, which replaces unsupported values. The DA file named by the ini is loaded here,
 * and CheckDownloadAgent can check it and reload it later.
 */
#include "flashsettings.h"

#include <QByteArray>
#include <QFileInfo>

#include "chiplib/brom_api.h"
#include "flash_messages.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "shell/session.h"

namespace flash {
namespace {

using messages::warn;

const QString kForm = QStringLiteral("FORM");
const QString kDownload = QStringLiteral("DOWNLOAD");
const QString kReadBack = QStringLiteral("READBACK");
const QString kTransOption = QStringLiteral("TRANS_OPTION");
const QString kEmi = QStringLiteral("EMI");

// Reads the keys of one settings file with the settings' value rules.
class Keys {
  public:
    explicit Keys(const QString& path) : ini_(path) {}

    int integer(const QString& section, const QString& key, int defaultValue) const {
        return ini_.readInt(section, key, defaultValue);
    }
    bool boolean(const QString& section, const QString& key, bool defaultValue) const {
        // Any non-zero integer counts as true, so 2 or -1 both mean set; the default goes in as 1
        // or 0.
        return integer(section, key, defaultValue ? 1 : 0) != 0;
    }
    QString text(const QString& section, const QString& key, const QString& defaultValue) const {
        return ini_.readString(section, key, defaultValue);
    }
    std::uint32_t hex(const QString& section, const QString& key,
                      const QString& defaultValue) const {
        // The default text goes through the same parse, so the default "0x00004102" gives 0x4102.
        return parseHexWord(text(section, key, defaultValue));
    }

  private:
    platform::IniFile ini_;
};

// Any other character gives -1, which ends parseHexWord's loop at that character.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Success is silent, busy gets its own message, and any other failure shows the load-failed text;
// the caller never sees the result.
void loadAuthFile(const shell::Session& session, std::int32_t handle, const QString& path) {
    const brom::ChipStatus result = brom::bromLoadAuthFile(handle, path.toUtf8().constData());
    if (result == brom::kBusy)
        warn(session, messages::kBusy);
    else if (result != 0)
        warn(session, messages::kLoadFailed);
}

// Items are enabled and flagged by their place in the library's list, which
// differs from n once an earlier item was refused.
void addReadBackItems(const Keys& keys, std::int32_t handle) {
    // A count of zero or less adds no items.
    const int count = keys.integer(kReadBack, QStringLiteral("readback_count"), 0);
    std::uint16_t added = 0;
    for (int n = 0; n < count; ++n) {
        const QString number = QString::number(n);
        const QString file =
            keys.text(kReadBack, QStringLiteral("file") + number, QStringLiteral("ROM_") + number);
        const bool enabled =
            keys.boolean(kReadBack, QStringLiteral("file%1_enable").arg(number), true);
        const int readFlag =
            keys.integer(kReadBack, QStringLiteral("file%1_read_flag").arg(number), 0);
        const std::uint32_t start =
            keys.hex(kReadBack, QStringLiteral("startaddr") + number, QStringLiteral("0x00000000"));
        const std::uint32_t length =
            keys.hex(kReadBack, QStringLiteral("length") + number, QStringLiteral("0x00000100"));
        // A refused item is skipped with no message and does not advance added. If item 1 is
        // refused, item 2's enable and flag go to library index 1.
        if (brom::bromAddReadBackItem(handle, file.toUtf8().constData(), start, length) != 0)
            continue;
        brom::bromEnableReadBackItem(handle, added, enabled ? 1 : 0);
        brom::bromSetReadBackFlag(handle, added, readFlag);
        ++added;
    }
}

}  // namespace

// For " 0x1A2 ", trimming gives "0x1A2" and parsing starts at index 2, giving 0x1A2 = 418. Parsing
// stops at the first non-hex character, so "12zz" gives 0x12 and "0x" alone gives 0.
std::uint32_t parseHexWord(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype at = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? 2 : 0;
    std::uint64_t value = 0;
    for (int digit; at < trimmed.size() && (digit = hexDigit(trimmed[at])) >= 0; ++at) {
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // The value is kept in 64 bits so the overflow shows before truncation: "1FFFFFFFF"
        // reaches 0x1FFFFFFFF at its ninth digit and returns 0xFFFFFFFF.
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

void SetPacketLength(shell::Session& session, std::uint16_t length) {
    switch (length) {
        case 256:
        case 1024:
        case 4096:
        case 10240:
        case 20480:
            break;
        default:
            // For example, 2048 or 0 becomes 1024.
            length = 1024;
    }
    FlashPreparation& flash = session.flash;
    flash.settings.packetLength = length;
    // Both the download handle and the read-back handle must already exist; ReadFlashSettings
    // creates them before its first call here. Neither result is checked.
    brom::bromSetDownloadPacketLength(flash.node.downloadHandle, length);
    brom::bromSetReadBackPacketLength(flash.settings.readBackHandle, length);
}

QString downloadAgentPath() {
    return platform::programFolder() + QStringLiteral("auth/MTK_AllInOne_DA.bin");
}

bool LoadDownloadAgent(shell::Session& session, const QString& path) {
    const brom::ChipStatus result =
        brom::bromLoadDa(session.flash.settings.daHandle, path.toUtf8().constData(), 1);
    // Only busy and damaged files get a message; any other failure returns false silently.
    if (result == brom::kBusy)
        warn(session, messages::kBusy);
    else if (result == brom::kDaDamaged)
        warn(session, messages::kDaDamaged);
    return result == 0;
}

DownloadAgentCheck CheckDownloadAgent(shell::Session& session) {
    const std::int32_t handle = session.flash.settings.daHandle;
    brom::DaRecord record;
    const brom::ChipStatus check = brom::bromCheckDa(handle, &record, 1);
    if (check == 0) return kDownloadAgentReady;
    // Only the two reload statuses lead to a reload; any other failure returns CheckFailed without
    // a message.
    if (check != brom::kCheckReload && check != brom::kDaCheckReload)
        return kDownloadAgentCheckFailed;
    // The library fills the record; its path is cut at the field's end.
    const QByteArray path(record.path, qstrnlen(record.path, sizeof record.path));
    // The reload uses the path the library reported, not downloadAgentPath(); a damaged file here
    // shows the bad-format text rather than kDaDamaged.
    const brom::ChipStatus reload = brom::bromLoadDa(handle, path.constData(), 1);
    if (reload == 0) return kDownloadAgentReady;
    if (reload == brom::kDaDamaged) {
        warn(session, messages::kBadFormat);
        return kDownloadAgentDamaged;
    }
    warn(session, messages::kLoadFailed);
    return kDownloadAgentReloadFailed;
}

void ReadFlashSettings(shell::Session& session) {
    FlashPreparation& flash = session.flash;
    FlashSettings& settings = flash.settings;
    // currentNode points at the session's single node; fillFlashArgument reads the node through
    // this pointer.
    flash.currentNode = &flash.node;
    // The handles are created before any key is read, and their creation results are not checked.
    brom::bromCreateDownloadHandle(&flash.node.downloadHandle);
    brom::bromCreateDaHandle(&settings.daHandle);
    brom::bromCreateReadBackHandle(&settings.readBackHandle);
    brom::bromCreateAuthHandle(&settings.authHandle);
    brom::bromCreateSpareHandle(&settings.spareHandle);

    // baudRateIndex is never read from the file.
    settings.baudRateIndex = 4;
    // This gives both handles a valid length before the file's own value is applied at the end.
    SetPacketLength(session, 1024);

    const Keys keys(platform::programFolder() + QStringLiteral("Kestrup.ini"));
    settings.projectIdCheck =
        keys.boolean(kDownload, QStringLiteral("compare_resource_project_id"), true);
    // The project-id check goes to the library at once; most of the other values are only stored
    // for the flash run.
    brom::bromSetProjectIdCheck(flash.node.downloadHandle, settings.projectIdCheck ? 1 : 0);
    settings.pullDownGpio17 = keys.boolean(kForm, QStringLiteral("pull_down_gpio17"), true);
    for (int bank = 0; bank < 2; ++bank) {
        ConfigWord& word = settings.emiBanks[bank];
        word.automatic = keys.boolean(kEmi, QStringLiteral("bank%1_auto").arg(bank), true);
        word.word =
            keys.hex(kEmi, QStringLiteral("bank%1_cfg").arg(bank), QStringLiteral("0x00004102"));
    }
    settings.startCommandRetryCount =
        keys.integer(kForm, QStringLiteral("brom_start_cmd_retry_count"), 1);

    const QString agent = keys.text(kForm, QStringLiteral("bin"), {});
    // The DA file is loaded only when bin names an existing file; a missing key gives an empty
    // path, for which isFile is false.
    if (QFileInfo(agent).isFile()) LoadDownloadAgent(session, agent);
    settings.eraseValidation = keys.integer(kForm, QStringLiteral("erase_validation"), 0) != 0;
    const QString authFile = keys.text(kForm, QStringLiteral("AUTH_File"), {});
    // The auth file is loaded whenever the key is non-empty, and whether the file exists is left
    // to the library.
    if (!authFile.isEmpty()) loadAuthFile(session, settings.authHandle, authFile);

    settings.layoutCheck = keys.boolean(kDownload, QStringLiteral("chk_tgt_resource_layout"), true);
    settings.chipVersionCheck =
        keys.boolean(kDownload, QStringLiteral("check_bbchip_eco_ver"), true);
    settings.formatAfterDownloadOption =
        keys.integer(kDownload, QStringLiteral("FormatAfterDownloadOption"), 0);
    addReadBackItems(keys, settings.readBackHandle);
    // With the defaults, the NOR range runs from 0x00E00000 for 0x00200000 bytes and ends at
    // 0x01000000.
    settings.norFormat = {
        keys.hex(kForm, QStringLiteral("FormatStartAddr"), QStringLiteral("0x00E00000")),
        keys.hex(kForm, QStringLiteral("FormatLength"), QStringLiteral("0x00200000"))};
    settings.nandFormat = {
        keys.hex(kForm, QStringLiteral("NandFormatStartAddr"), QStringLiteral("0x00000000")),
        keys.hex(kForm, QStringLiteral("NandFormatLength"), QStringLiteral("0x08000000"))};
    // The cast wraps before SetPacketLength sees the value: 66560 becomes 1024 and is kept.
    const auto packetLength = static_cast<std::uint16_t>(
        keys.integer(kTransOption, QStringLiteral("packet_length"), 1024));
    // The cast keeps the low 8 bits, so 300 becomes 44.
    settings.fullSyncCount = static_cast<std::uint8_t>(
        keys.integer(kTransOption, QStringLiteral("baudrate_full_sync_count"), 1));
    settings.speedUp = keys.boolean(kTransOption, QStringLiteral("speedup_brom_baudrate"), true);
    settings.nandAccess.automatic = keys.boolean(kEmi, QStringLiteral("nand_acccon_auto"), true);
    settings.nandAccess.word =
        keys.hex(kEmi, QStringLiteral("nand_acccon"), QStringLiteral("0x000007FF"));

    // The file's packet length is applied only after every key is read. The list is then built
    // from the freshly created download handle, and LoadScatterFile rebuilds it once a scatter
    // file is loaded.
    SetPacketLength(session, packetLength);
    BuildImageList(session);
}

}  // namespace flash
