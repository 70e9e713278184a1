// Stand-in for the META application layer: version, calibration items,
// IMEIs, barcode and Bluetooth address of the virtual phone.

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>

#include "chiplib/meta_api.h"
#include "core/rules.h"
#include "core/session.h"
#include "core/status.h"
#include "export.h"
#include "platform/ini_file.h"

using namespace phonesim;
using std::int32_t;
using std::uint16_t;
using std::uint32_t;

// Each ordinal_<n> below is declared first from its row of the table.
namespace meta {
// These declarations are extern "C", so inside namespace meta they name the same functions as the
// global ordinal_<n> definitions below. Each definition therefore has to match the signature of
// its table row, or it will not compile.
KESTRUP_META_APP_ORDINALS(PHONESIM_ORDINAL_EXPORT)
}  // namespace meta

namespace {

// This library name is passed to every onConnection call and to the handleless trace in ordinal_3.
const QString kLib = QStringLiteral("meta_app");

QByteArray bytesOf(const void* data, int size) {
    // The QByteArray constructor copies the size bytes, so the result stays valid after the source
    // buffer changes.
    return QByteArray(static_cast<const char*>(data), size);
}

// A calibration file read into / written from a fixed-size item.
int32_t readCalItem(Phone& phone, const QString& name, void* out, int size) {
    // The stored calibration file must hold exactly size bytes. For example, an 8-byte file read
    // into a 4-byte uint32_t item returns kNotSupported and leaves out untouched.
    if (!out) return status::kBadArgument;
    const QByteArray bytes = phone.readCal(name);
    if (bytes.size() != size) return status::kNotSupported;
    std::memcpy(out, bytes.constData(), size);
    return status::kOk;
}

// Unlike readCalItem, there is no size check here. Any size bytes are stored, and a failed
// writeCal maps to kFileError.
int32_t writeCalItem(Phone& phone, const QString& name, const void* data, int size) {
    if (!data) return status::kBadArgument;
    return phone.writeCal(name, bytesOf(data, size)) ? status::kOk : status::kFileError;
}

// Items saved into an INI file of the program: one section per item.
int32_t saveToIni(const char* path, const QString& section, const QString& key,
                  const QString& value) {
    if (!path) return status::kBadArgument;
    // Only one key of one section is written per call. A false result from writeString maps to
    // kFileError.
    platform::IniFile ini(localPath(path));
    return ini.writeString(section, key, value) ? status::kOk : status::kFileError;
}

std::optional<QByteArray> loadHexFromIni(const char* path, const QString& section,
                                         const QString& key, int size) {
    // Returns nullopt for a null path, a missing file, or a decoded length other than size.
    // QByteArray::fromHex skips characters that are not hex digits, so only the count of valid
    // digit pairs matters: 664 bytes needs 1328 hex digits.
    if (!path || !QFileInfo::exists(localPath(path))) return std::nullopt;
    const QByteArray bytes =
        QByteArray::fromHex(platform::IniFile(localPath(path)).readString(section, key).toLatin1());
    if (bytes.size() != size) return std::nullopt;
    return bytes;
}

template <typename Item>
int32_t readItem(int32_t h, int ordinal, const char* name, Item* out) {
    return onConnection(h, kLib, ordinal, {}, [=](Phone& phone, QString&) {
        return readCalItem(phone, name, out, sizeof(Item));
    });
}

template <typename Item>
int32_t saveItem(int32_t h, int ordinal, const char* name, const char* path, const Item* data) {
    // The file name of path becomes the call's details. The item's raw memory goes into the INI as
    // hex under a section named after the item, with key "Data". On a little-endian host, a
    // uint32_t of 1 is stored as "01000000".
    return onConnection(
        h, kLib, ordinal, QFileInfo(localPath(path)).fileName(), [=](Phone&, QString&) {
            if (!data) return status::kBadArgument;
            return saveToIni(path, name, QStringLiteral("Data"),
                             QString::fromLatin1(bytesOf(data, sizeof(Item)).toHex()));
        });
}

template <typename Item>
int32_t writeItem(int32_t h, int ordinal, const char* name, const Item* data) {
    return onConnection(h, kLib, ordinal, {}, [=](Phone& phone, QString&) {
        return writeCalItem(phone, name, data, sizeof(Item));
    });
}

// Only bands 0 to 3 are accepted. For example, -1 or 4 gives kBadArgument before any pointer is
// used.
bool validBand(int32_t band) { return band >= 0 && band < 4; }

bool newerApc(const Phone& phone) {
    // The phone's "apc_format" setting chooses the working APC ordinals. "newer" enables 102 and
    // 103 and makes 20 and 21 return kNotSupported; any other value does the reverse. The INI save
    // and load ordinals never check it.
    return phone.setting(QStringLiteral("apc_format")) == QLatin1String("newer");
}

// For band 2, the calibration file is "apc2" and the INI section is "APC_BAND2".
QString apcName(int32_t band) { return QStringLiteral("apc%1").arg(band); }
QString apcSection(int32_t band) { return QStringLiteral("APC_BAND%1").arg(band); }

// APC record on the phone: level, second, third, then the table.
struct Apc {
    // The older format carries only level. Its callers pass 0 for second and third, so both
    // formats share one record layout.
    uint32_t level = 0, second = 0, third = 0;
    meta::ApcTable table{};
};

// The record must be exactly kApcRecordSize bytes. Three little-endian uint32 values sit at
// offsets 0, 4 and 8, and table.size() bytes are copied starting at offset 12.
std::optional<Apc> readApc(const Phone& phone, int32_t band) {
    const QByteArray bytes = phone.readCal(apcName(band));
    if (bytes.size() != kApcRecordSize) return std::nullopt;
    Apc apc;
    apc.level = qFromLittleEndian<uint32_t>(bytes.constData());
    apc.second = qFromLittleEndian<uint32_t>(bytes.constData() + 4);
    apc.third = qFromLittleEndian<uint32_t>(bytes.constData() + 8);
    std::memcpy(apc.table.data(), bytes.constData() + 12, apc.table.size());
    return apc;
}

bool writeApc(Phone& phone, int32_t band, const Apc& apc) {
    // This mirrors readApc: twelve zero bytes are filled with the three little-endian words and
    // the table bytes are appended, so readApc gets back the same fields.
    QByteArray bytes(12, '\0');
    qToLittleEndian(apc.level, bytes.data());
    qToLittleEndian(apc.second, bytes.data() + 4);
    qToLittleEndian(apc.third, bytes.data() + 8);
    bytes += bytesOf(apc.table.data(), static_cast<int>(apc.table.size()));
    return phone.writeCal(apcName(band), bytes);
}

int32_t saveApc(const char* path, int32_t band, const Apc& apc, bool newer) {
    const QString section = apcSection(band);
    // Each step runs only while the previous result is zero, so saving stops at the first failure.
    // Keys already written stay in the file. Second and Third are written only for the newer
    // format.
    int32_t result = saveToIni(path, section, "Level", QString::number(apc.level));
    if (newer && !result) result = saveToIni(path, section, "Second", QString::number(apc.second));
    if (newer && !result) result = saveToIni(path, section, "Third", QString::number(apc.third));
    if (!result)
        result = saveToIni(path, section, "Table",
                           QString::fromLatin1(bytesOf(apc.table.data(), 664).toHex()));
    return result;
}

std::optional<Apc> loadApc(const char* path, int32_t band, bool newer) {
    // The Table key is required; without it, nullopt is returned. Level, Second and Third are
    // parsed with toUInt, which gives 0 for a missing or non-numeric value. The older format
    // leaves second and third at 0.
    const auto table = loadHexFromIni(path, apcSection(band), "Table", 664);
    if (!table) return std::nullopt;
    const platform::IniFile ini(localPath(path));
    Apc apc;
    apc.level = ini.readString(apcSection(band), "Level").toUInt();
    if (newer) {
        apc.second = ini.readString(apcSection(band), "Second").toUInt();
        apc.third = ini.readString(apcSection(band), "Third").toUInt();
    }
    std::memcpy(apc.table.data(), table->constData(), 664);
    return apc;
}

// Texts of the phone (IMEIs, barcode) into a fixed buffer, always terminated.
int32_t readText(const Phone& phone, const QString& name, char* out, int capacity) {
    if (!out) return status::kBadArgument;
    // The text is cut to capacity - 1 bytes and the buffer is zeroed first, so it is always
    // terminated. With capacity 18, a 20-character value keeps its first 17 characters. Callers
    // pass capacities of 18 or 100.
    const QByteArray value = phone.calText(name).toLatin1().left(capacity - 1);
    std::memset(out, 0, capacity);
    std::memcpy(out, value.constData(), value.size());
    return status::kOk;
}

int32_t writeText(Phone& phone, const QString& name, const char* value, int capacity) {
    // The value is rejected if it has no terminator within capacity bytes. With capacity 18, 17
    // characters plus a NUL pass, but 18 non-NUL bytes fail. A false from writeCalText also maps
    // to kBadArgument.
    if (!value || qstrnlen(value, capacity) >= static_cast<uint>(capacity))
        return status::kBadArgument;
    return phone.writeCalText(name, QByteArray(value)) ? status::kOk : status::kBadArgument;
}

bool hasSecondImei(const Phone& phone) {
    // The second IMEI is enabled only when the setting is exactly "1".
    return phone.setting(QStringLiteral("second_imei")) == QLatin1String("1");
}

// The Bluetooth file the tool writes: "[BT Info]" and "BT Address=<12 hex>".
std::optional<QByteArray> addressFromFile(const char* path) {
    // Only the first two lines are examined. trimmed() removes surrounding whitespace, including a
    // carriage return, so CRLF files also match.
    QFile file(localPath(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2 || lines[0].trimmed() != "[BT Info]") return std::nullopt;
    const QByteArray line = lines[1].trimmed();
    if (!line.startsWith("BT Address=")) return std::nullopt;
    // mid(11) skips exactly the eleven characters of "BT Address=". The rest goes to
    // btAddressBytes, and its result is returned as is.
    return btAddressBytes(QString::fromLatin1(line.mid(11)));
}

int32_t writeBtAddress(int32_t h, int ordinal, uint32_t kind, const meta::BtAddress* address) {
    // details is set before the checks, so the uppercase hex address is recorded even when the
    // call is rejected. The phone's "bt_chip" setting (default 0) must equal kind, or the result
    // is kNotSupported. Otherwise 6 bytes go to the "bt_address" calibration file.
    return onConnection(h, kLib, ordinal, {}, [=](Phone& phone, QString& details) {
        if (!address) return status::kBadArgument;
        details = QString::fromLatin1(bytesOf(address->data(), 6).toHex().toUpper());
        if (phone.numberSetting(QStringLiteral("bt_chip"), 0) != kind) return status::kNotSupported;
        return writeCalItem(phone, "bt_address", address->data(), 6);
    });
}

}  // namespace

PHONESIM_EXPORT int32_t ordinal_6(int32_t h, const char* databasePath) {
    // Steps run in this order: the path must be an existing file, then the "app_open" fault
    // status, then a refusal if handle h is already open, then the model check. So a second open
    // on the same handle fails with kAppAlreadyOpen before the database name is examined.
    return onConnection(
        h, kLib, 6, QFileInfo(localPath(databasePath)).fileName(), [=](Phone& phone, QString&) {
            const QString path = localPath(databasePath);
            if (!QFileInfo(path).isFile()) return status::kFileError;
            if (const int32_t fault = phone.faultStatus("app_open")) return fault;
            auto& layers = metaSession().appLayers;
            if (layers.count(h)) return status::kAppAlreadyOpen;
            // database_<model>_<version>: the package it came with
            const QString ident = QFileInfo(path).fileName().section('_', 1);
            // section('_', 1) keeps everything after the first underscore. For example,
            // "database_A10_V3" gives an ident of "A10_V3", whose first field "A10" must equal the
            // model setting.
            if (ident.section('_', 0, 0) != phone.setting("model")) return status::kWrongDatabase;
            layers[h] = path;
            // The layer is registered before the version comparison, so kAppOpenedOtherVersion
            // still leaves h open. A later ordinal_6 on h then returns kAppAlreadyOpen until
            // ordinal_3 closes it.
            return ident == phone.setting("software") ? status::kOk
                                                      : status::kAppOpenedOtherVersion;
        });
}

PHONESIM_EXPORT int32_t ordinal_3(int32_t h) {
    // Closing does not go through onConnection. It takes the library lock itself, and a handle
    // that was never opened gives kSequenceError.
    const std::lock_guard lock(libraryLock());
    const int32_t result = metaSession().appLayers.erase(h) ? status::kOk : status::kSequenceError;
    traceHandleless(kLib, 3, QStringLiteral("handle=%1").arg(h), result);
    return result;
}

PHONESIM_EXPORT int32_t ordinal_41(int32_t h, uint32_t, meta::VersionRecord* record) {
    return onConnection(h, kLib, 41, {}, [=](Phone& phone, QString& details) {
        if (!record) return status::kBadArgument;
        if (const int32_t fault = phone.faultStatus("version_read")) return fault;
        *record = meta::VersionRecord{};
        const QByteArray version =
            phone.setting("software").toUtf8().left(sizeof record->softwareVersion - 1);
        std::memcpy(record->softwareVersion, version.constData(), version.size());
        details = QString::fromUtf8(version);
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_84(int32_t h, uint32_t, uint32_t* chipId) {
    return onConnection(h, kLib, 84, {}, [=](Phone& phone, QString& details) {
        if (!chipId) return status::kBadArgument;
        *chipId = phone.numberSetting("chip_id", 0);
        // The chip id is shown in lowercase hex without padding. For example, 26 appears as
        // "id=0x1a".
        details = QStringLiteral("id=0x%1").arg(*chipId, 0, 16);
        return status::kOk;
    });
}

// Each calibration item has a triplet: read from the phone, save to an INI file, and write to the
// phone. All three use the same item name, so a saved INI section is named like the phone file.
// The unnamed uint32_t parameters are ignored.
PHONESIM_EXPORT int32_t ordinal_14(int32_t h, uint32_t, meta::CalBlock* v) {
    return readItem(h, 14, "cal_block", v);
}
PHONESIM_EXPORT int32_t ordinal_17(int32_t h, const char* path, const meta::CalBlock* v) {
    return saveItem(h, 17, "cal_block", path, v);
}
PHONESIM_EXPORT int32_t ordinal_15(int32_t h, const meta::CalBlock* v, uint32_t) {
    return writeItem(h, 15, "cal_block", v);
}
PHONESIM_EXPORT int32_t ordinal_9(int32_t h, uint32_t, meta::CalPair* v) {
    return readItem(h, 9, "cal_pair", v);
}
PHONESIM_EXPORT int32_t ordinal_12(int32_t h, const char* path, const meta::CalPair* v) {
    return saveItem(h, 12, "cal_pair", path, v);
}
PHONESIM_EXPORT int32_t ordinal_10(int32_t h, const meta::CalPair* v, uint32_t) {
    return writeItem(h, 10, "cal_pair", v);
}
// cal_value is a plain uint32_t, so its calibration file must be exactly 4 bytes.
PHONESIM_EXPORT int32_t ordinal_62(int32_t h, uint32_t, uint32_t* v) {
    return readItem(h, 62, "cal_value", v);
}
PHONESIM_EXPORT int32_t ordinal_65(int32_t h, const char* path, const uint32_t* v) {
    return saveItem(h, 65, "cal_value", path, v);
}
PHONESIM_EXPORT int32_t ordinal_63(int32_t h, const uint32_t* v, uint32_t) {
    return writeItem(h, 63, "cal_value", v);
}
PHONESIM_EXPORT int32_t ordinal_48(int32_t h, uint32_t, uint32_t* v) {
    return onConnection(h, kLib, 48, {}, [=](Phone& phone, QString&) {
        if (!v) return status::kBadArgument;
        *v = phone.numberSetting("probe_value", 0);
        return status::kOk;
    });
}
PHONESIM_EXPORT int32_t ordinal_146(int32_t h, uint32_t, meta::TxConfigWide* v) {
    return readItem(h, 146, "tx_wide", v);
}
PHONESIM_EXPORT int32_t ordinal_149(int32_t h, const char* path, const meta::TxConfigWide* v) {
    return saveItem(h, 149, "tx_wide", path, v);
}
PHONESIM_EXPORT int32_t ordinal_147(int32_t h, const meta::TxConfigWide* v, uint32_t) {
    return writeItem(h, 147, "tx_wide", v);
}
PHONESIM_EXPORT int32_t ordinal_50(int32_t h, uint32_t, meta::TxConfigNarrow* v) {
    return readItem(h, 50, "tx_narrow", v);
}
PHONESIM_EXPORT int32_t ordinal_53(int32_t h, const char* path, const meta::TxConfigNarrow* v) {
    return saveItem(h, 53, "tx_narrow", path, v);
}
PHONESIM_EXPORT int32_t ordinal_51(int32_t h, const meta::TxConfigNarrow* v, uint32_t) {
    return writeItem(h, 51, "tx_narrow", v);
}
// tx_v3 has read and write ordinals only; no INI save is offered for it.
PHONESIM_EXPORT int32_t ordinal_174(int32_t h, uint32_t, meta::TxConfigV3* v) {
    return readItem(h, 174, "tx_v3", v);
}
PHONESIM_EXPORT int32_t ordinal_175(int32_t h, const meta::TxConfigV3* v, uint32_t) {
    return writeItem(h, 175, "tx_v3", v);
}

PHONESIM_EXPORT int32_t ordinal_102(int32_t h, int32_t band, uint32_t, uint32_t* level,
                                    uint32_t* second, uint32_t* third, meta::ApcTable* table) {
    // This is the newer-format APC read. All four output pointers are checked before anything is
    // read, and a missing or wrongly sized record is reported as kNotSupported rather than as a
    // file error.
    return onConnection(
        h, kLib, 102, QStringLiteral("band=%1").arg(band), [=](Phone& phone, QString&) {
            if (!validBand(band) || !level || !second || !third || !table)
                return status::kBadArgument;
            if (!newerApc(phone)) return status::kNotSupported;
            const auto apc = readApc(phone, band);
            if (!apc) return status::kNotSupported;
            *level = apc->level, *second = apc->second, *third = apc->third, *table = apc->table;
            return status::kOk;
        });
}
PHONESIM_EXPORT int32_t ordinal_105(int32_t h, int32_t band, const char* path,
                                    const uint32_t* level, const uint32_t* second,
                                    const uint32_t* third, const meta::ApcTable* table) {
    // No phone setting is consulted, so this save works under either APC format and always writes
    // the Second and Third keys.
    return onConnection(h, kLib, 105, QStringLiteral("band=%1").arg(band), [=](Phone&, QString&) {
        if (!validBand(band) || !level || !second || !third || !table) return status::kBadArgument;
        return saveApc(path, band, Apc{*level, *second, *third, *table}, true);
    });
}
PHONESIM_EXPORT int32_t ordinal_103(int32_t h, int32_t band, const uint32_t* level,
                                    const uint32_t* second, const uint32_t* third,
                                    const meta::ApcTable* table, uint32_t) {
    return onConnection(
        h, kLib, 103, QStringLiteral("band=%1").arg(band), [=](Phone& phone, QString&) {
            if (!validBand(band) || !level || !second || !third || !table)
                return status::kBadArgument;
            if (!newerApc(phone)) return status::kNotSupported;
            return writeApc(phone, band, Apc{*level, *second, *third, *table}) ? status::kOk
                                                                               : status::kFileError;
        });
}
// A missing INI file or a Table key that does not decode to 664 bytes gives kFileError.
PHONESIM_EXPORT int32_t ordinal_104(int32_t h, int32_t band, const char* path, uint32_t* level,
                                    uint32_t* second, uint32_t* third, meta::ApcTable* table) {
    return onConnection(h, kLib, 104, QStringLiteral("band=%1").arg(band), [=](Phone&, QString&) {
        if (!validBand(band) || !level || !second || !third || !table) return status::kBadArgument;
        const auto apc = loadApc(path, band, true);
        if (!apc) return status::kFileError;
        *level = apc->level, *second = apc->second, *third = apc->third, *table = apc->table;
        return status::kOk;
    });
}
// Older-format read: only level and the table are returned, and the call works only while
// "apc_format" is not "newer".
PHONESIM_EXPORT int32_t ordinal_20(int32_t h, int32_t band, uint32_t, uint32_t* level,
                                   meta::ApcTable* table) {
    return onConnection(h, kLib, 20, QStringLiteral("band=%1").arg(band),
                        [=](Phone& phone, QString&) {
                            if (!validBand(band) || !level || !table) return status::kBadArgument;
                            if (newerApc(phone)) return status::kNotSupported;
                            const auto apc = readApc(phone, band);
                            if (!apc) return status::kNotSupported;
                            *level = apc->level, *table = apc->table;
                            return status::kOk;
                        });
}
// Writes only Level and Table. A later newer-format load of this section then gets 0 for second
// and third.
PHONESIM_EXPORT int32_t ordinal_23(int32_t h, int32_t band, const char* path, const uint32_t* level,
                                   const meta::ApcTable* table) {
    return onConnection(h, kLib, 23, QStringLiteral("band=%1").arg(band), [=](Phone&, QString&) {
        if (!validBand(band) || !level || !table) return status::kBadArgument;
        return saveApc(path, band, Apc{*level, 0, 0, *table}, false);
    });
}
PHONESIM_EXPORT int32_t ordinal_21(int32_t h, int32_t band, const uint32_t* level,
                                   const meta::ApcTable* table, uint32_t) {
    return onConnection(
        h, kLib, 21, QStringLiteral("band=%1").arg(band), [=](Phone& phone, QString&) {
            if (!validBand(band) || !level || !table) return status::kBadArgument;
            if (newerApc(phone)) return status::kNotSupported;
            return writeApc(phone, band, Apc{*level, 0, 0, *table}) ? status::kOk
                                                                    : status::kFileError;
        });
}
PHONESIM_EXPORT int32_t ordinal_22(int32_t h, int32_t band, const char* path, uint32_t* level,
                                   meta::ApcTable* table) {
    return onConnection(h, kLib, 22, QStringLiteral("band=%1").arg(band), [=](Phone&, QString&) {
        if (!validBand(band) || !level || !table) return status::kBadArgument;
        // Any Second and Third keys in the section are ignored here.
        const auto apc = loadApc(path, band, false);
        if (!apc) return status::kFileError;
        *level = apc->level, *table = apc->table;
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_118(int32_t h, int32_t band, uint32_t, meta::BandBlock* block) {
    // There is no null check on block here because readCalItem rejects a null output. Bands 0 to 3
    // map to the files "band0" through "band3".
    return onConnection(
        h, kLib, 118, QStringLiteral("band=%1").arg(band), [=](Phone& phone, QString&) {
            if (!validBand(band)) return status::kBadArgument;
            return readCalItem(phone, QStringLiteral("band%1").arg(band), block, sizeof *block);
        });
}
PHONESIM_EXPORT int32_t ordinal_121(int32_t h, int32_t band, const char* path,
                                    const meta::BandBlock* block) {
    // The saved section is BAND_BLOCK<band>, holding 664 bytes as hex under key "Data".
    return onConnection(h, kLib, 121, QStringLiteral("band=%1").arg(band), [=](Phone&, QString&) {
        if (!validBand(band) || !block) return status::kBadArgument;
        return saveToIni(path, QStringLiteral("BAND_BLOCK%1").arg(band), "Data",
                         QString::fromLatin1(bytesOf(block->data(), 664).toHex()));
    });
}
PHONESIM_EXPORT int32_t ordinal_119(int32_t h, int32_t band, const meta::BandBlock* block,
                                    uint32_t) {
    return onConnection(
        h, kLib, 119, QStringLiteral("band=%1").arg(band), [=](Phone& phone, QString&) {
            // writeCalItem rejects a null block, so only the band is checked here.
            if (!validBand(band)) return status::kBadArgument;
            return writeCalItem(phone, QStringLiteral("band%1").arg(band), block, sizeof *block);
        });
}

PHONESIM_EXPORT int32_t ordinal_27(int32_t h, uint32_t, uint32_t chipType,
                                   meta::RangeTable* table) {
    // The chip type must equal the phone's "chip_type" setting (default 0). A null table is
    // rejected inside readCalItem, so the override below never touches it.
    return onConnection(
        h, kLib, 27, QStringLiteral("chip=%1").arg(chipType), [=](Phone& phone, QString&) {
            if (chipType != phone.numberSetting("chip_type", 0)) return status::kBadArgument;
            const int32_t result = readCalItem(phone, "range_table", table, sizeof *table);
            // phone.ini may be edited by hand: only the first seven values
            // are ever replaced.
            bool isIndex = false;
            // The "range_6651" fault text is parsed as an index. Only after a successful read, and
            // only for indexes 0 to 6, that element is replaced. For example, "3" sets table[3] to
            // 6651, while "9" or "x" changes nothing.
            const uint index = phone.fault("range_6651").toUInt(&isIndex);
            if (!result && isIndex && index < 7) (*table)[index] = 6651;
            return result;
        });
}
PHONESIM_EXPORT int32_t ordinal_30(int32_t h, const char* path, uint32_t chipType,
                                   const meta::RangeTable* table) {
    // chipType only goes into details here. The save stores 104 bytes as hex under RANGE_TABLE
    // without checking the phone.
    return onConnection(
        h, kLib, 30, QStringLiteral("chip=%1").arg(chipType), [=](Phone&, QString&) {
            if (!table) return status::kBadArgument;
            return saveToIni(path, "RANGE_TABLE", "Data",
                             QString::fromLatin1(bytesOf(table->data(), 104).toHex()));
        });
}
PHONESIM_EXPORT int32_t ordinal_28(int32_t h, uint32_t, uint32_t chipType,
                                   const meta::RangeTable* table) {
    // Same chip-type check as the read, then the whole table goes to the "range_table" file.
    return onConnection(h, kLib, 28, QStringLiteral("chip=%1").arg(chipType),
                        [=](Phone& phone, QString&) {
                            if (chipType != phone.numberSetting("chip_type", 0))
                                return status::kBadArgument;
                            return writeCalItem(phone, "range_table", table, sizeof *table);
                        });
}

PHONESIM_EXPORT int32_t ordinal_36(int32_t h, uint32_t, meta::ImeiText* imei) {
    // details holds the phone's full text, even when a null buffer makes the call fail. The buffer
    // receives at most 17 characters.
    return onConnection(h, kLib, 36, {}, [=](Phone& phone, QString& details) {
        details = phone.calText("imei1");
        return readText(phone, "imei1", imei ? imei->data() : nullptr, 18);
    });
}
PHONESIM_EXPORT int32_t ordinal_39(int32_t h, const char* path, const meta::ImeiText* imei) {
    return onConnection(h, kLib, 39, {}, [=](Phone&, QString&) {
        // The IMEI must be terminated within its 18 bytes before it is saved as plain text under
        // IMEI/IMEI1.
        if (!imei || !memchr(imei->data(), 0, 18)) return status::kBadArgument;
        return saveToIni(path, "IMEI", "IMEI1", QString::fromLatin1(imei->data()));
    });
}
PHONESIM_EXPORT int32_t ordinal_37(int32_t h, const meta::ImeiText* imei, uint32_t) {
    return onConnection(h, kLib, 37, {}, [=](Phone& phone, QString& details) {
        // details is capped at 18 bytes, so an unterminated buffer is never read past its end.
        // writeText then rejects such a buffer.
        if (imei) details = QString::fromLatin1(imei->data(), qstrnlen(imei->data(), 18));
        return writeText(phone, "imei1", imei ? imei->data() : nullptr, 18);
    });
}
PHONESIM_EXPORT int32_t ordinal_31(int32_t h, uint32_t, meta::BarcodeText* barcode) {
    return onConnection(h, kLib, 31, {}, [=](Phone& phone, QString& details) {
        details = phone.calText("barcode");
        // The barcode buffer takes up to 99 characters plus the terminator.
        return readText(phone, "barcode", barcode ? barcode->data() : nullptr, 100);
    });
}
PHONESIM_EXPORT int32_t ordinal_34(int32_t h, const char* path, const meta::BarcodeText* barcode) {
    return onConnection(h, kLib, 34, {}, [=](Phone&, QString&) {
        // The same termination rule as the IMEI save, here within 100 bytes.
        if (!barcode || !memchr(barcode->data(), 0, 100)) return status::kBadArgument;
        return saveToIni(path, "BARCODE", "Barcode", QString::fromLatin1(barcode->data()));
    });
}
PHONESIM_EXPORT int32_t ordinal_32(int32_t h, const meta::BarcodeText* barcode, uint32_t) {
    return onConnection(h, kLib, 32, {}, [=](Phone& phone, QString&) {
        return writeText(phone, "barcode", barcode ? barcode->data() : nullptr, 100);
    });
}
PHONESIM_EXPORT int32_t ordinal_181(int32_t h, uint32_t, int32_t simCount, meta::ImeiText* imei) {
    return onConnection(h, kLib, 181, {}, [=](Phone& phone, QString& details) {
        // simCount must be exactly 2, and the phone must have "second_imei" set to "1", before
        // "imei2" is read.
        if (simCount != 2) return status::kBadArgument;
        if (!hasSecondImei(phone)) return status::kNotSupported;
        details = phone.calText("imei2");
        return readText(phone, "imei2", imei ? imei->data() : nullptr, 18);
    });
}
PHONESIM_EXPORT int32_t ordinal_182(int32_t h, uint32_t, int32_t, int32_t, int32_t simCount,
                                    const meta::ImeiText* imei) {
    return onConnection(h, kLib, 182, {}, [=](Phone& phone, QString& details) {
        if (simCount != 2) return status::kBadArgument;
        if (!hasSecondImei(phone)) return status::kNotSupported;
        if (imei) details = QString::fromLatin1(imei->data(), qstrnlen(imei->data(), 18));
        return writeText(phone, "imei2", imei ? imei->data() : nullptr, 18);
    });
}
PHONESIM_EXPORT int32_t ordinal_35(int32_t h, const char* imei, uint16_t* digit) {
    // The initial details are the IMEI text, and the check digit is appended on success. At most
    // 18 bytes are read, and an input that imeiCheckDigit rejects gives kBadArgument.
    return onConnection(h, kLib, 35, text(imei), [=](Phone&, QString& details) {
        if (!imei || !digit) return status::kBadArgument;
        const auto check = imeiCheckDigit(QByteArray(imei, qstrnlen(imei, 18)));
        if (!check) return status::kBadArgument;
        *digit = static_cast<uint16_t>(*check);
        details += QStringLiteral(" digit=%1").arg(*check);
        return status::kOk;
    });
}
PHONESIM_EXPORT int32_t ordinal_156(int32_t h, const char* path, meta::BtAddress* address) {
    // Reads only the Bluetooth file at path, not the phone. An unreadable or malformed file gives
    // kFileError, and the address is copied out only on success.
    return onConnection(h, kLib, 156, {}, [=](Phone&, QString& details) {
        if (!address) return status::kBadArgument;
        const auto bytes = addressFromFile(path);
        if (!bytes) return status::kFileError;
        std::memcpy(address->data(), bytes->constData(), 6);
        details = QString::fromLatin1(bytes->toHex().toUpper());
        return status::kOk;
    });
}
PHONESIM_EXPORT int32_t ordinal_155(int32_t h, uint32_t, const meta::BtAddress* address) {
    // The two address writes differ only in their ordinal and in the "bt_chip" value the phone
    // must report: 17 here, 33 for ordinal_159.
    return writeBtAddress(h, 155, 17, address);
}
PHONESIM_EXPORT int32_t ordinal_159(int32_t h, uint32_t, const meta::BtAddress* address) {
    return writeBtAddress(h, 159, 33, address);
}
