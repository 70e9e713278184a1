// Stand-in for the META connection library: connection, NVRAM records, folder
// backup and file copy, over the virtual phone.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <optional>

#include "chiplib/meta_api.h"
#include "core/bus.h"
#include "core/faults.h"
#include "core/session.h"
#include "core/status.h"
#include "core/templates.h"
#include "export.h"
#include "platform/clock.h"

using namespace phonesim;
using std::int32_t;
using std::uint32_t;
using std::uint8_t;

// Each ordinal_<n> below is declared first from its row of the table.
namespace meta {
KESTRUP_META_DLL_ORDINALS(PHONESIM_ORDINAL_EXPORT)
}  // namespace meta

namespace {

const QString kLib = QStringLiteral("meta_dll");

// One register address and the 16-bit value it must hold; the table is only ever compared against
// the phone's registers here, never written from this file.
struct BootWord {
    uint32_t address;
    uint16_t value;
};
// What the phone needs written before it stays in META mode.
constexpr BootWord kBootWords[] = {{0x810C0058, 0x0002},
                                   {0x810C005C, 0x0080},
                                   {0x810C0000, 0x430E},
                                   {0x810C0008, 0x0000},
                                   {0x810C0010, 0x0000}};

// True only when every entry of kBootWords reads back its exact value, stopping at the first
// mismatch. connect calls it after clearRegisters and after the boot callback, so it judges what
// was written in between.
bool bootWordsWritten(const Phone& phone) {
    for (const BootWord& word : kBootWords)
        if (phone.registerValue(word.address) != word.value) return false;
    return true;
}

// A connect refused by a fault: [faults] connect (with connect_count), or
// reconnect once the phone has been flashed, or firmware a failed flash left.
int32_t refusedConnect(Phone& phone) {
    // A nonzero connect fault refuses connects, counted in the phone's "connect_failures" state so
    // the count survives between calls. With connect_count 0 every connect is refused; with
    // connect_count 2 the first two are refused (failures 0 and 1, then stored as 2) and the third
    // falls through to the checks below.
    const int32_t connectFault = phone.faultStatus(QStringLiteral("connect"));
    if (connectFault) {
        const int limit = phone.fault(QStringLiteral("connect_count")).toInt();
        const int failures = phone.stateNumber(QStringLiteral("connect_failures"));
        if (limit == 0 || failures < limit) {
            phone.setState(QStringLiteral("connect_failures"), QString::number(failures + 1));
            return connectFault;
        }
    }
    // The reconnect fault only bites once flashedSinceArmed reports a flash since it was armed;
    // its status is read again to be returned.
    const QString reconnect = QStringLiteral("reconnect");
    if (phone.faultStatus(reconnect) && flashedSinceArmed(phone, reconnect))
        return phone.faultStatus(reconnect);
    // Damaged firmware refuses with kConnectFailed even without any fault configured; it is
    // checked last, so a configured connect fault still counts its failure first.
    if (phone.stateValue(QStringLiteral("firmware")) == QLatin1String("damaged"))
        return status::kConnectFailed;
    return status::kOk;
}

// Runs the whole connect against one phone in a fixed order: port visible, authenticated request,
// no refusal, boot callback, boot words, and only then META mode and a recorded connection. Each
// early return before the mode change leaves the handle unconnected.
int32_t connect(int32_t h, const meta::MetaConnectRequest* request, meta::MetaConnectReport* report,
                Phone& phone, QString& details, bool* unanswered) {
    // A phone that shows no port but is already in META mode is reported busy rather than absent.
    if (!phone.showsPort())
        return phone.mode() == Mode::Meta ? status::kPhoneBusy : status::kNoPhone;
    if (!authHandles().count(request->authHandle)) return status::kNotAuthenticated;
    // A refusal returns before clearRegisters and before any mode change, and sets unanswered so
    // the caller waits out the connect time-out.
    if (const int32_t refused = refusedConnect(phone)) {
        *unanswered = true;
        return refused;
    }
    phone.clearRegisters();
    phone.setMode(Mode::Booting);
    // The callback is optional; without it nothing writes the boot words during this connect and
    // the check below decides alone. A nonzero callback result turns the phone off and is returned
    // unchanged.
    if (request->bootStageCallback) {
        const int32_t booted =
            request->bootStageCallback(kBootLink, request->comPort, request->bootStageContext);
        if (booted) {
            phone.setMode(Mode::Off);
            return booted;
        }
    }
    if (!bootWordsWritten(phone)) {
        phone.setMode(Mode::Off);
        return status::kBootRejected;
    }
    phone.setMode(Mode::Meta);
    // meta_sessions counts only connects that reached META mode.
    phone.setState(QStringLiteral("meta_sessions"),
                   QString::number(phone.stateNumber(QStringLiteral("meta_sessions")) + 1));
    // numberSetting gets 0 as its fallback, so an unset chip_type reports chip 0.
    report->chipType = phone.numberSetting(QStringLiteral("chip_type"), 0);
    details += QStringLiteral(" chip=%1").arg(report->chipType);
    MetaSession& session = metaSession();
    // A second successful connect on the same handle replaces its port; lastPort follows every
    // successful connect whatever the handle.
    session.connections[h] = static_cast<int>(request->comPort);
    session.lastPort = static_cast<int>(request->comPort);
    return status::kOk;
}

// Passing localPath through cleanPath strips trailing slashes and "." pieces, so "x/y/" and
// "x/./y" both become "x/y"; the finish calls compare folders as these cleaned strings.
QString cleanFolder(const char* path) { return QDir::cleanPath(localPath(path)); }

// The manifest holds model, imeis and complete under [backup]; loadFolder and ordinal_883 both
// read or write it through this path.
QString manifestPath(const QString& folder) { return folder + QStringLiteral("/backup.ini"); }

// A prefix test, so any item whose name starts with "imei" counts as an IMEI.
bool isImeiFile(const QString& name) { return name.startsWith(QLatin1String("imei")); }

// What the folder backup holds: the calibration items (the IMEIs only in the
// form that knows their location) and the WLAN items. The Bluetooth address
// and the custom item are not in it; the program writes them itself.
QStringList folderCalItems(bool withImeis) {
    // Keeps the order of calItems; bt_address is always dropped and imei* items are dropped unless
    // withImeis.
    QStringList names;
    for (const CalItem& item : calItems()) {
        const QString name = QString::fromLatin1(item.name);
        if (name == QLatin1String("bt_address") || (!withImeis && isImeiFile(name))) continue;
        names << name;
    }
    return names;
}

// The named files that exist in from; how many were copied, nothing when one
// of them could not be written (a full disk).
std::optional<int> copyFiles(const QString& from, const QString& to, const QStringList& names) {
    // mkpath creates every missing level of the destination; failing that, nothing is copied.
    if (!QDir().mkpath(to)) return std::nullopt;
    int copied = 0;
    for (const QString& name : names) {
        // Files absent from the source are skipped without counting, so the result can be smaller
        // than names.
        if (!QFileInfo::exists(from + '/' + name)) continue;
        // QFile::copy refuses to overwrite an existing file, so any old copy is removed first.
        QFile::remove(to + '/' + name);
        // The first failed copy abandons the rest; files already copied stay where they are.
        if (!QFile::copy(from + '/' + name, to + '/' + name)) return std::nullopt;
        ++copied;
    }
    return copied;
}

// Writes complete=0; only ordinal_883 later sets it to 1, and loadFolder refuses any other value,
// so a save never finished cannot be restored. The && chain stops at the first failed write.
bool writeManifest(const QString& folder, const Phone& phone, bool withImeis) {
    platform::IniFile manifest(manifestPath(folder));
    return manifest.writeString("backup", "model", phone.setting("model")) &&
           manifest.writeString("backup", "imeis", withImeis ? "1" : "0") &&
           manifest.writeString("backup", "complete", "0");
}

// The WLAN list comes from what the phone holds now, for loading as well as saving, so a restore
// only copies items the phone currently has.
QStringList presentWlanItems(const Phone& phone) {
    QStringList present;
    for (const QString& item : wlanItems())
        if (phone.itemPresent(item)) present << item;
    return present;
}

// Order: arguments, IMEI support, fault, then calibration items into the folder itself and WLAN
// items into folder/nvram, then the manifest. Three calibration files and two WLAN files give
// *result 5; *result is untouched on any failure.
int32_t saveFolder(int32_t h, const meta::FolderRecord* record, int32_t* result, bool withImeis,
                   Phone& phone, QString& details) {
    if (!record || !record->folderPath || !result) return status::kBadArgument;
    const QString folder = cleanFolder(record->folderPath);
    // Only the last path component goes into the trace.
    details += ' ' + QFileInfo(folder).fileName();
    // The IMEI form needs the same operation that ordinal_296 reports on from the phone's
    // operations list.
    if (withImeis && !phone.listSetting(QStringLiteral("operations"))
                          .contains(QStringLiteral("META_MISC_GetIMEILocation_r")))
        return status::kNotSupported;
    if (const int32_t fault = phone.faultStatus(QStringLiteral("folder_save"))) return fault;
    const auto cal = copyFiles(phone.folder() + "/cal", folder, folderCalItems(withImeis));
    const auto wlan =
        copyFiles(phone.folder() + "/nvram", folder + "/nvram", presentWlanItems(phone));
    // A backup that copied nothing at all is treated as a file error, just like a failed copy or
    // manifest.
    if (!cal || !wlan || *cal + *wlan == 0 || !writeManifest(folder, phone, withImeis))
        return status::kFileError;
    *result = *cal + *wlan;
    // The pending save is keyed by handle, and a second save on the same handle replaces it before
    // ordinal_883 sees it.
    metaSession().savedFolders[h] = folder;
    return status::kOk;
}

// Unlike saving, a load that copies zero files still succeeds. On success the folder becomes the
// announced one for the handle, the same entry ordinal_881 sets and ordinal_885 requires.
int32_t loadFolder(int32_t h, const meta::FolderRecord* record, int32_t* result, bool withImeis,
                   Phone& phone, QString& details) {
    if (!record || !record->folderPath || !result) return status::kBadArgument;
    const QString folder = cleanFolder(record->folderPath);
    details += ' ' + QFileInfo(folder).fileName();
    if (const int32_t fault = phone.faultStatus(QStringLiteral("folder_load"))) return fault;
    const platform::IniFile manifest(manifestPath(folder));
    // Any value other than "1" here gives kFileError, including a save never finished with
    // ordinal_883.
    if (manifest.readString("backup", "complete") != QLatin1String("1")) return status::kFileError;
    if (manifest.readString("backup", "model") != phone.setting("model"))
        return status::kWrongDatabase;
    // IMEIs are restored only when asked for and saved: ordinal_875 on a folder written by
    // ordinal_877 (imeis=0) skips every imei* file.
    const bool saved = manifest.readString("backup", "imeis") == QLatin1String("1");
    const auto cal = copyFiles(folder, phone.folder() + "/cal", folderCalItems(withImeis && saved));
    const auto wlan =
        copyFiles(folder + "/nvram", phone.folder() + "/nvram", presentWlanItems(phone));
    if (!cal || !wlan) return status::kFileError;
    *result = *cal + *wlan;
    metaSession().announcedFolders[h] = folder;
    return status::kOk;
}

// Phone paths are "C:\..." or "D:\..."; the result stays inside fs/.
std::optional<QString> phoneFilePath(const Phone& phone, const QString& phonePath) {
    // Needs at least a drive, ":\" and one character. "c:\data\a.bin" gives drive C and pieces
    // "data" and "a.bin", so the result is fsRoot() + "C/data/a.bin".
    if (phonePath.size() < 4 || phonePath[1] != ':' || phonePath[2] != '\\') return std::nullopt;
    const QChar drive = phonePath[0].toUpper();
    if (drive != 'C' && drive != 'D') return std::nullopt;
    const QStringList parts = phonePath.mid(3).split('\\');
    // Each piece is refused if empty (a doubled or trailing backslash), "." or "..", or if it
    // contains '/' or ':'.
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains('/') || part.contains(':'))
            return std::nullopt;
    return phone.fsRoot() + drive + '/' + parts.join('/');
}

}  // namespace

PHONESIM_EXPORT int32_t ordinal_78() {
    // Always succeeds without touching any phone; the call is only traced.
    return withoutPhone(kLib, 78, {}, [](QString&) { return status::kOk; });
}

PHONESIM_EXPORT int32_t ordinal_183(int32_t* handle) {
    // A null pointer is refused before a number is taken, so nextHandle only advances for handles
    // actually given out. Registered handles are what ordinal_130 and ordinal_722 check.
    return withoutPhone(kLib, 183, {}, [handle](QString& details) {
        if (!handle) return status::kBadArgument;
        MetaSession& session = metaSession();
        *handle = session.nextHandle++;
        session.handles.insert(*handle);
        details = QStringLiteral("handle=%1").arg(*handle);
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_130(int32_t h, meta::MetaErrorCallback callback) {
    // The callback is only checked for null and the handle for registration; nothing here keeps
    // the callback.
    return withoutPhone(kLib, 130, QStringLiteral("handle=%1").arg(h), [h, callback](QString&) {
        if (!callback) return status::kBadArgument;
        return metaSession().handles.count(h) ? status::kOk : status::kBadHandle;
    });
}

PHONESIM_EXPORT int32_t ordinal_722(int32_t h, const meta::MetaConnectRequest* request,
                                    int32_t* stopFlag, meta::MetaConnectReport* report) {
    // The library lock is held for the whole connect, so no other call that takes it can run
    // alongside it; each failure below is traced before returning.
    std::unique_lock lock(libraryLock());
    if (!request || !report || !stopFlag) {
        trace(nullptr, kLib, "722", {}, status::kBadArgument);
        return status::kBadArgument;
    }
    QString details = QStringLiteral("port=%1").arg(request->comPort);
    if (!metaSession().handles.count(h)) {
        trace(nullptr, kLib, "722", details, status::kBadHandle);
        return status::kBadHandle;
    }
    auto phone = Phone::onPort(static_cast<int>(request->comPort));
    if (!phone) {
        trace(nullptr, kLib, "722", details, status::kNoPhone);
        return status::kNoPhone;
    }
    bool unanswered = false;
    // An unplug at this point reports no phone without attempting the connect.
    const int32_t result = unplugsHere(*phone, kLib, "722")
                               ? status::kNoPhone
                               : connect(h, request, report, *phone, details, &unanswered);
    trace(&*phone, kLib, "722", details, result);
    // A phone that does not answer lets the connect run into its time-out.
    if (unanswered) {
        // The lock is released before the wait so other calls can proceed while this one sleeps
        // for connectTimeoutMs, scaled by sleepScaled; the refusal status is returned afterwards.
        lock.unlock();
        platform::sleepScaled(std::chrono::milliseconds(request->connectTimeoutMs));
    }
    return result;
}

PHONESIM_EXPORT int32_t ordinal_449(int32_t h, uint32_t timeoutMs, const uint32_t* powerOffMs) {
    // Records the time-out and power-off values, or "null" when none was passed, then turns the
    // phone off; the handle's entry in connections is left for ordinal_292 to remove.
    return onConnection(h, kLib, 449, {}, [=](Phone& phone, QString& details) {
        details = QStringLiteral("timeout=%1 power_off=%2")
                      .arg(timeoutMs)
                      .arg(powerOffMs ? QString::number(*powerOffMs) : QStringLiteral("null"));
        phone.setMode(Mode::Off);
        return status::kOk;
    });
}

// Removes the handle's connection and leaves the phone's mode alone; a second call for the same
// handle gives kNotConnected. Traced without a phone.
PHONESIM_EXPORT int32_t ordinal_292(int32_t h) {
    const std::lock_guard lock(libraryLock());
    MetaSession& session = metaSession();
    const auto connection = session.connections.find(h);
    const int32_t result =
        connection == session.connections.end() ? status::kNotConnected : status::kOk;
    if (connection != session.connections.end()) session.connections.erase(connection);
    traceHandleless(kLib, 292, QStringLiteral("handle=%1").arg(h), result);
    return result;
}

PHONESIM_EXPORT int32_t ordinal_296(int32_t h, uint32_t, const char* name) {
    // Reports whether the named operation is in the phone's operations list. The imei_location
    // fault only affects a query for the IMEI-location operation; every other name ignores it.
    return onConnection(h, kLib, 296, text(name), [name](Phone& phone, QString&) {
        const int32_t fault = phone.faultStatus(QStringLiteral("imei_location"));
        if (fault && text(name) == QLatin1String("META_MISC_GetIMEILocation_r")) return fault;
        return phone.listSetting(QStringLiteral("operations")).contains(text(name))
                   ? status::kOk
                   : status::kOperationUnsupported;
    });
}

PHONESIM_EXPORT int32_t ordinal_309(int32_t h, uint32_t timeoutMs) {
    // The time-out only appears in the trace. Any apc_format other than exactly "newer", including
    // none, reports the older format.
    return onConnection(
        h, kLib, 309, QStringLiteral("timeout=%1").arg(timeoutMs), [](Phone& phone, QString&) {
            return phone.setting(QStringLiteral("apc_format")) == QLatin1String("newer")
                       ? status::kOk
                       : status::kApcFormatOlder;
        });
}

PHONESIM_EXPORT int32_t ordinal_474(int32_t h, uint32_t, uint8_t* flags) {
    // Bits are ORed into the caller's byte, so bits it already set are kept: 0x01 in with
    // capabilities 0x04 gives 0x05 and details "flags=0x05". The setting is cut to its low eight
    // bits.
    return onConnection(h, kLib, 474, {}, [flags](Phone& phone, QString& details) {
        if (!flags) return status::kBadArgument;
        *flags |= static_cast<uint8_t>(phone.numberSetting(QStringLiteral("capabilities"), 0));
        details = QStringLiteral("flags=0x%1").arg(*flags, 2, 16, QLatin1Char('0'));
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_251(const char* item) {
    // Works on the last phone rather than on a handle's connection.
    return onLastPhone(kLib, 251, text(item), [item](Phone& phone, QString&) {
        return phone.itemPresent(text(item)) ? status::kOk : status::kItemMissing;
    });
}

PHONESIM_EXPORT int32_t ordinal_26(const char* item, int32_t* length) {
    return onLastPhone(kLib, 26, text(item), [item, length](Phone& phone, QString& details) {
        if (!length) return status::kBadArgument;
        // A negative length from itemLength means the item does not exist.
        const int found = phone.itemLength(text(item));
        if (found < 0) return status::kItemMissing;
        *length = found;
        details += QStringLiteral(" length=%1").arg(found);
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_1042(int32_t h, uint32_t, const meta::NvramReadRequest* request,
                                     meta::NvramReadResult* result) {
    // The item name is taken before onConnection so the trace shows it; a null request traces an
    // empty name and is refused inside.
    const QString item = request ? text(request->item) : QString();
    return onConnection(h, kLib, 1042, item, [&](Phone& phone, QString&) {
        if (!request || !result || !result->buffer || request->record != 1)
            return status::kBadArgument;
        if (!phone.itemPresent(item)) return status::kItemMissing;
        const QByteArray record = phone.readItem(item);
        // The buffer length must equal the record size exactly; a larger buffer is refused too.
        // Only record 1 exists.
        if (result->length != record.size()) return status::kBadArgument;
        std::memcpy(result->buffer, record.constData(), record.size());
        result->record = 1;
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_1044(int32_t h, uint32_t, const meta::NvramWriteRequest* request,
                                     meta::NvramWriteResult* result) {
    const QString item = request ? text(request->item) : QString();
    return onConnection(h, kLib, 1044, item, [&](Phone& phone, QString&) {
        if (!request || !result || !request->data || request->record != 1)
            return status::kBadArgument;
        if (!phone.itemPresent(item)) return status::kItemMissing;
        // The length must match the item's current length, so a write can never resize an item.
        if (request->length != phone.itemLength(item)) return status::kBadArgument;
        phone.writeItem(item,
                        QByteArray(reinterpret_cast<const char*>(request->data), request->length));
        result->record = 1;
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_740(meta::BtRadioRecord* radio, const uint8_t* buffer,
                                    int32_t length) {
    // Accepted only if the full record equals what packBtRadio builds from its first 60 bytes;
    // only then is it copied into radio.
    return withoutPhone(kLib, 740, QStringLiteral("length=%1").arg(length), [=](QString&) {
        if (!radio || !buffer || length != kBtRadioRecordLength) return status::kBadArgument;
        const QByteArray record(reinterpret_cast<const char*>(buffer), length);
        if (packBtRadio(record.left(60)) != record) return status::kBadArgument;
        std::memcpy(radio->bytes, buffer, sizeof radio->bytes);
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_739(const meta::BtRadioRecord* radio, uint8_t* buffer,
                                    int32_t length) {
    // Builds the record from the first 60 bytes of radio with packBtRadio and copies all of it
    // into buffer.
    return withoutPhone(kLib, 739, QStringLiteral("length=%1").arg(length), [=](QString&) {
        if (!radio || !buffer || length != kBtRadioRecordLength) return status::kBadArgument;
        const QByteArray record =
            packBtRadio(QByteArray(reinterpret_cast<const char*>(radio->bytes), 60));
        std::memcpy(buffer, record.constData(), record.size());
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_442(int32_t h, uint32_t, uint8_t* kind) {
    // The bt_chip setting is cut to one byte and reads 0 when unset.
    return onConnection(h, kLib, 442, {}, [kind](Phone& phone, QString& details) {
        if (!kind) return status::kBadArgument;
        *kind = static_cast<uint8_t>(phone.numberSetting(QStringLiteral("bt_chip"), 0));
        details = QStringLiteral("kind=%1").arg(*kind);
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_730(int32_t h, uint32_t) {
    // Succeeds on any handle that onConnection accepts and does nothing else.
    return onConnection(h, kLib, 730, {}, [](Phone&, QString&) { return status::kOk; });
}

PHONESIM_EXPORT int32_t ordinal_728(int32_t h, uint32_t) {
    // Likewise succeeds with no effect beyond the trace.
    return onConnection(h, kLib, 728, {}, [](Phone&, QString&) { return status::kOk; });
}

PHONESIM_EXPORT int32_t ordinal_881(int32_t h, const char* folder) {
    // Announces a restore folder for the handle without checking that it exists; ordinal_885 later
    // needs the same cleaned path.
    return onConnection(h, kLib, 881, QFileInfo(cleanFolder(folder)).fileName(),
                        [h, folder](Phone&, QString&) {
                            if (!folder) return status::kBadArgument;
                            metaSession().announcedFolders[h] = cleanFolder(folder);
                            return status::kOk;
                        });
}

PHONESIM_EXPORT int32_t ordinal_873(int32_t h, const meta::FolderRecord* record, int32_t* result) {
    return onConnection(h, kLib, 873, {}, [=](Phone& phone, QString& details) {
        // The IMEI form of the save; the IMEI-location operation must be supported.
        return saveFolder(h, record, result, true, phone, details);
    });
}

PHONESIM_EXPORT int32_t ordinal_877(int32_t h, const meta::FolderRecord* record, int32_t* result) {
    return onConnection(h, kLib, 877, {}, [=](Phone& phone, QString& details) {
        // The same save with every imei* item left out.
        return saveFolder(h, record, result, false, phone, details);
    });
}

PHONESIM_EXPORT int32_t ordinal_883(int32_t h, const char* folder,
                                    meta::FolderFinishBuffer* buffer) {
    return onConnection(
        h, kLib, 883, QFileInfo(cleanFolder(folder)).fileName(), [=](Phone& phone, QString&) {
            if (!folder || !buffer) return status::kBadArgument;
            if (const int32_t fault = phone.faultStatus(QStringLiteral("folder_finish")))
                return fault;
            MetaSession& session = metaSession();
            const auto saved = session.savedFolders.find(h);
            if (saved == session.savedFolders.end() || saved->second != cleanFolder(folder))
                return status::kSequenceError;
            if (!platform::IniFile(manifestPath(saved->second))
                     .writeString("backup", "complete", "1"))
                return status::kFileError;
            // The pending save is dropped only after complete=1 is written, so a second finish
            // gives kSequenceError while a failed write can be retried.
            session.savedFolders.erase(saved);
            return status::kOk;
        });
}

PHONESIM_EXPORT int32_t ordinal_875(int32_t h, const meta::FolderRecord* record, int32_t* result) {
    return onConnection(h, kLib, 875, {}, [=](Phone& phone, QString& details) {
        // Restores with IMEIs when the folder was saved with them.
        return loadFolder(h, record, result, true, phone, details);
    });
}

PHONESIM_EXPORT int32_t ordinal_879(int32_t h, const meta::FolderRecord* record, int32_t* result) {
    return onConnection(h, kLib, 879, {}, [=](Phone& phone, QString& details) {
        // Restores without any IMEI files, whatever the manifest says.
        return loadFolder(h, record, result, false, phone, details);
    });
}

PHONESIM_EXPORT int32_t ordinal_885(int32_t h, const char* folder,
                                    meta::FolderFinishBuffer* buffer) {
    return onConnection(
        h, kLib, 885, QFileInfo(cleanFolder(folder)).fileName(), [=](Phone& phone, QString&) {
            if (!folder || !buffer) return status::kBadArgument;
            if (const int32_t fault = phone.faultStatus(QStringLiteral("folder_restore_finish")))
                return fault;
            MetaSession& session = metaSession();
            const auto loaded = session.announcedFolders.find(h);
            if (loaded == session.announcedFolders.end() || loaded->second != cleanFolder(folder))
                return status::kSequenceError;
            session.announcedFolders.erase(loaded);
            return status::kOk;
        });
}

PHONESIM_EXPORT int32_t ordinal_148(int32_t h, const char* phonePath, int32_t mode,
                                    meta::PhoneFileRecord* record, uint32_t) {
    // Only mode 1 is accepted. The path is checked here but kept as the caller's text; the new id
    // starts with no data and not yet sent.
    return onConnection(h, kLib, 148, text(phonePath), [=](Phone& phone, QString&) {
        if (!record || mode != 1) return status::kBadArgument;
        if (!phoneFilePath(phone, text(phonePath))) return status::kBadArgument;
        MetaSession& session = metaSession();
        const int id = session.nextPhoneFile++;
        session.phoneFiles[id] = PhoneFile{session.connections[h], text(phonePath), {}, false};
        record->setPhoneFile(id);
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_154(int32_t h, int32_t phoneFile, const char* pcPath, int32_t,
                                    int32_t, uint32_t) {
    return onConnection(h, kLib, 154, QFileInfo(localPath(pcPath)).fileName(),
                        [=](Phone&, QString&) {
                            auto& files = metaSession().phoneFiles;
                            const auto open = files.find(phoneFile);
                            if (open == files.end()) return status::kBadHandle;
                            QFile source(localPath(pcPath));
                            if (!source.open(QIODevice::ReadOnly)) return status::kFileError;
                            open->second.data = source.readAll();
                            open->second.sent = true;
                            return status::kOk;
                        });
}

PHONESIM_EXPORT int32_t ordinal_149(int32_t h, meta::PhoneFileRecord* record, uint32_t) {
    // The entry is erased before the checks, so the id is gone even when the call fails. A file
    // never sent gives kSequenceError. Its path passed phoneFilePath in ordinal_148, so converting
    // it again succeeds here.
    return onConnection(h, kLib, 149, {}, [=](Phone& phone, QString& details) {
        if (!record) return status::kBadArgument;
        auto& files = metaSession().phoneFiles;
        const auto open = files.find(record->phoneFile());
        if (open == files.end()) return status::kBadHandle;
        const PhoneFile file = open->second;
        files.erase(open);
        details = file.phonePath;
        if (!file.sent) return status::kSequenceError;
        const QString target = *phoneFilePath(phone, file.phonePath);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        // The target is truncated, and a short write counts as a file error.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(file.data) != file.data.size())
            return status::kFileError;
        return status::kOk;
    });
}
