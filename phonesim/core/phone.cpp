/*
 * Reads and writes one virtual phone's folder. It uses phone.ini through IniFile for the settings,
 * state, fault and register sections, and plain files for cal/, nvram/ and trace.log. Each
 * accessor opens the ini again, so nothing is cached and every read sees the file as it is now.
 * showsPort combines [faults] with the history checks of faults.h. The digests hash folder
 * contents, so two runs can be compared on the calibration and NVRAM data alone.
 */
#include "phone.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "bus.h"
#include "faults.h"
#include "files.h"
#include "templates.h"

namespace phonesim {
namespace {

// The section names used in phone.ini.
const QString kPhone = QStringLiteral("phone");
const QString kState = QStringLiteral("state");
const QString kFaults = QStringLiteral("faults");
const QString kRegisters = QStringLiteral("registers");

// The identity texts are not calibration: the digest leaves them out so that
// it compares the radio data alone.
const QStringList kIdentityFiles = {"imei1", "imei2", "barcode"};

// Files are taken in name order, each hashed as "folder/name\0" followed by its bytes. Renaming a
// file or moving bytes between files therefore changes the hash. The folder's own name is hashed
// as well, so cal and nvram holding identical files still differ. A missing folder adds nothing.
void addFolder(QCryptographicHash& hash, const QString& folder, const QStringList& skipped) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (skipped.contains(name)) continue;
        hash.addData(dir.dirName().toUtf8() + '/' + name.toUtf8() + '\0');
        hash.addData(readFile(dir.filePath(name)));
    }
}

// Only the first 16 hex digits of the SHA-256 result are kept.
QString hexOf(const QCryptographicHash& hash) {
    return QString::fromLatin1(hash.result().toHex().left(16));
}

QString digestOf(const QString& folder, const QStringList& skipped) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addFolder(hash, folder, skipped);
    return hexOf(hash);
}

// Example: 0x1a2b becomes "0x00001A2B". The fixed width and case give registerValue the same ini
// key that recordRegister wrote.
QString hexAddress(std::uint32_t address) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

const std::vector<CalItem>& calItems() {
    static const std::vector<CalItem> items = {
        {"cal_block", 260},
        {"cal_pair", 8},
        {"cal_value", 4},
        {"tx_wide", 36},
        {"tx_narrow", 28},
        {"tx_v3", 40},
        {"apc0", kApcRecordSize},
        {"apc1", kApcRecordSize},
        {"apc2", kApcRecordSize},
        {"apc3", kApcRecordSize},
        {"band0", 664},
        {"band1", 664},
        {"band2", 664},
        {"band3", 664},
        {"range_table", 104},
        {"imei1", 18},
        {"imei2", 18},
        {"barcode", 100},
        {"bt_address", 6},
    };
    return items;
}

// A relative folder is resolved against the working folder at construction.
Phone::Phone(QString folder) : folder_(QDir(folder).absolutePath()) {}

// Empty when no bus file names the port, or when its folder lacks phone.ini.
std::optional<Phone> Phone::onPort(int port) {
    const auto folder = phoneOnPort(port);
    if (!folder) return std::nullopt;
    return Phone(*folder);
}

bool Phone::exists() const { return QFileInfo::exists(folder_ + QStringLiteral("/phone.ini")); }

platform::IniFile Phone::ini() const { return platform::IniFile(folder_ + "/phone.ini"); }

// The phone's own file; a write it cannot make is said, as a real phone's log would.
void Phone::write(const QString& section, const QString& key, const QString& value) const {
    // Failures are only logged, and callers such as setState get no result.
    if (const platform::Status written = ini().writeString(section, key, value); !written)
        qWarning().noquote() << "phonesim:" << written.failure().text();
}

QString Phone::setting(const QString& key, const QString& fallback) const {
    return ini().readString(kPhone, key, fallback);
}

std::uint32_t Phone::numberSetting(const QString& key, std::uint32_t fallback) const {
    bool ok = false;
    const QString text = setting(key);
    // Examples: "0x1F" and "31" both give 31, while "", "0x", "-1" and "abc" give fallback.
    const std::uint32_t value = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                                    ? text.mid(2).toUInt(&ok, 16)
                                    : text.toUInt(&ok, 10);
    return ok ? value : fallback;
}

void Phone::setSetting(const QString& key, const QString& value) {
    write(kPhone, key, value);
}

QStringList Phone::listSetting(const QString& key) const {
    // An empty setting gives an empty list, and "a,,b" gives a and b.
    return setting(key).split(',', Qt::SkipEmptyParts);
}

QString Phone::stateValue(const QString& key, const QString& fallback) const {
    return ini().readString(kState, key, fallback);
}

// A missing key reads as 0, the default passed to readInt.
int Phone::stateNumber(const QString& key) const { return ini().readInt(kState, key, 0); }

void Phone::setState(const QString& key, const QString& value) {
    write(kState, key, value);
}

// Trimmed, so " 1 " compares equal to "1".
QString Phone::fault(const QString& key) const { return ini().readString(kFaults, key).trimmed(); }

// Unset or non-numeric text gives 0.
std::int32_t Phone::faultStatus(const QString& key) const { return fault(key).toInt(); }

QStringList Phone::faultsSet() const {
    QStringList set;
    for (const QString& key : ini().keys(kFaults))
        if (!fault(key).isEmpty()) set << key + '=' + fault(key);
    return set;
}

void Phone::setFault(const QString& key, const QString& value) {
    write(kFaults, key, value);
}

void Phone::clearFaults() {
    // Values are blanked, and the keys stay in the section.
    for (const QString& key : ini().keys(kFaults)) setFault(key, QString());
}

Mode Phone::mode() const {
    // A missing or unknown name counts as Off.
    const QString name = stateValue(QStringLiteral("mode"), QStringLiteral("off"));
    if (name == QLatin1String("booting")) return Mode::Booting;
    if (name == QLatin1String("meta")) return Mode::Meta;
    if (name == QLatin1String("flashing")) return Mode::Flashing;
    return Mode::Off;
}

void Phone::setMode(Mode mode) { setState(QStringLiteral("mode"), modeName(mode)); }

bool Phone::showsPort() const {
    if (mode() != Mode::Off) return false;
    const QString noPort = QStringLiteral("no_brom_port");
    // The port is hidden only when no_brom_port is exactly "1" and meta_sessions has passed its
    // baseline.
    return !(fault(noPort) == QLatin1String("1") && sessionEndedSinceArmed(*this, noPort));
}

QByteArray Phone::readCal(const QString& name) const { return readFile(folder_ + "/cal/" + name); }

bool Phone::writeCal(const QString& name, const QByteArray& bytes) {
    return writeFile(folder_ + "/cal/" + name, bytes);
}

QString Phone::calText(const QString& name) const {
    const QByteArray bytes = readCal(name);
    // qstrnlen stops at the first NUL, dropping the zero padding that writeCalText adds. A file
    // with no NUL is taken whole.
    return QString::fromLatin1(bytes.constData(), qstrnlen(bytes.constData(), bytes.size()));
}

bool Phone::writeCalText(const QString& name, const QByteArray& text) {
    for (const CalItem& item : calItems()) {
        if (name != QLatin1String(item.name)) continue;
        // At least one zero byte must remain, so imei1 (18 bytes) takes at most 17 characters.
        // Names not found in calItems return false.
        if (text.size() >= item.size) return false;
        QByteArray bytes(item.size, '\0');
        bytes.replace(0, text.size(), text);
        return writeCal(name, bytes);
    }
    return false;
}

bool Phone::itemPresent(const QString& item) const {
    // The missing_items fault hides an item even when it is listed and its file exists.
    if (fault(QStringLiteral("missing_items")).split(',').contains(item)) return false;
    return listSetting(QStringLiteral("nvram_items")).contains(item) &&
           QFileInfo::exists(folder_ + "/nvram/" + item);
}

int Phone::itemLength(const QString& item) const {
    if (!itemPresent(item)) return -1;
    return static_cast<int>(QFileInfo(folder_ + "/nvram/" + item).size());
}

QByteArray Phone::readItem(const QString& item) const {
    return readFile(folder_ + "/nvram/" + item);
}

bool Phone::writeItem(const QString& item, const QByteArray& bytes) {
    return writeFile(folder_ + "/nvram/" + item, bytes);
}

// Calibration files that exist are zero-filled at their table size. Missing ones stay missing.
// Each listed NVRAM item keeps its current length as zeros, except Bluetooth radio items, which
// get packBtRadio(defaultBtRadio()).
void Phone::resetParameterStore() {
    // A phone has only the calibration items its kind uses.
    for (const CalItem& item : calItems())
        if (QFileInfo::exists(folder_ + "/cal/" + item.name))
            writeCal(item.name, QByteArray(item.size, '\0'));
    const QStringList growing = fault(QStringLiteral("item_length_change")).split(',');
    for (const QString& item : listSetting(QStringLiteral("nvram_items"))) {
        const bool radio = item.startsWith(QLatin1String("NVRAM_EF_BTRADIO_"));
        // A listed item with no file reads as empty, so it is written as an empty file, or as 4
        // zero bytes when it is growing.
        QByteArray blank =
            radio ? packBtRadio(defaultBtRadio()) : QByteArray(readItem(item).size(), '\0');
        // New firmware that lays the item out anew: the saved record no longer fits.
        if (growing.contains(item)) blank.append(4, '\0');
        writeItem(item, blank);
    }
}

QString Phone::btAddress() const {
    // bt_chip defaults to 0. An empty item name from btRadioItem selects cal/bt_address.
    const QString radio =
        btRadioItem(static_cast<int>(numberSetting(QStringLiteral("bt_chip"), 0)));
    const QByteArray address =
        radio.isEmpty() ? readCal(QStringLiteral("bt_address")) : readItem(radio).left(6);
    // Example: bytes 00 1A 7D give "001A7D".
    return QString::fromLatin1(address.toHex().toUpper());
}

QString Phone::calibrationDigest() const { return digestOf(folder_ + "/cal", kIdentityFiles); }

QString Phone::nvramDigest() const { return digestOf(folder_ + "/nvram", {}); }

// Unlike the two digests above, this hashes both folders into one hash, identity files included.
QString Phone::protectedDigest() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addFolder(hash, folder_ + "/cal", {});
    addFolder(hash, folder_ + "/nvram", {});
    return hexOf(hash);
}

void Phone::clearRegisters() {
    // Values are blanked, and the keys stay.
    for (const QString& key : ini().keys(kRegisters)) write(kRegisters, key, {});
}

void Phone::recordRegister(std::uint32_t address, std::uint16_t value) {
    // The value is written as four lower-case hex digits, as in 0x00ab.
    write(kRegisters, hexAddress(address),
                      QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0')));
}

std::optional<std::uint16_t> Phone::registerValue(std::uint32_t address) const {
    const QString text = ini().readString(kRegisters, hexAddress(address));
    bool ok = false;
    const uint value = text.mid(2).toUInt(&ok, 16);
    // An unset register reads empty and gives nothing, as does text that lacks the "0x" prefix.
    if (!ok || !text.startsWith(QStringLiteral("0x"))) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

void Phone::appendTrace(const QString& line) const {
    QFile file(tracePath());
    // When the file cannot be opened, the line is dropped without a warning.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(line.toUtf8() + '\n');
}

QString Phone::tracePath() const { return folder_ + QStringLiteral("/trace.log"); }

QString Phone::fsRoot() const { return folder_ + QStringLiteral("/fs/"); }

QString Phone::flashFolder() const { return folder_ + QStringLiteral("/flash/"); }

// Off returns "off", and so does any value outside the enumerators, matching mode()'s default.
QString modeName(Mode mode) {
    switch (mode) {
        case Mode::Booting:
            return QStringLiteral("booting");
        case Mode::Meta:
            return QStringLiteral("meta");
        case Mode::Flashing:
            return QStringLiteral("flashing");
        case Mode::Off:
            break;
    }
    return QStringLiteral("off");
}

}  // namespace phonesim
