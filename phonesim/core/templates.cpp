/*
 * Builds a new virtual phone folder from a PhoneTemplate: calibration files in cal/, NVRAM items,
 * and the settings and state of phone.ini. createPhone seeds one random generator from the first
 * IMEI and the barcode and passes it through writeCalibration, then writeItems, then the
 * probe_value setting. Every value depends on how many numbers were drawn before it, so reordering
 * or adding a draw changes all later bytes. calibrationItemsOf decides which cal/ files are kept.
 * The Bluetooth address written to calibration and the one in the radio record are both derived
 * from the barcode.
 */
#include "templates.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include "chipdefs/nvram_items.h"
#include "phone.h"
#include "rules.h"

namespace phonesim {
namespace {

QByteArray randomBytes(QRandomGenerator& random, int size) {
    QByteArray bytes(size, '\0');
    // bounded(256) yields 0..255, so each byte takes any value.
    for (char& byte : bytes) byte = static_cast<char>(random.bounded(256));
    return bytes;
}

QByteArray word(std::uint32_t value) {
    QByteArray bytes(4, '\0');
    // Stored as four little-endian bytes, so 1000 becomes E8 03 00 00.
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QString withCheckDigit(const QString& imei) {
    // Only a text of exactly 14 characters gains a digit; 15-digit and other texts pass through
    // unchanged.
    if (imei.size() != 14) return imei;
    const auto digit = imeiCheckDigit(imei.toLatin1());
    // A text with a non-digit character gets no check digit and stays as it is.
    return digit ? imei + QString::number(*digit) : imei;
}

// These two chip ids get tx_wide among the calibration items, and every other chip gets tx_narrow.
bool hasWideTxConfig(std::uint32_t chipId) { return chipId == 0x200000 || chipId == 0x2000000; }

// The TX configuration variant the program picks from the named operations.
QString variantTxItem(const PhoneTemplate& t) {
    const auto supports = [&t](const char* name) { return t.operations.contains(name); };
    // The first operation found wins: SetBBTxCfg3 gives tx_wide, then SetBBTxCfg2 gives tx_narrow,
    // and otherwise tx_v3.
    if (supports("META_Rf_SetBBTxCfg3")) return QStringLiteral("tx_wide");
    if (supports("META_Rf_SetBBTxCfg2")) return QStringLiteral("tx_narrow");
    return QStringLiteral("tx_v3");
}

// Calibration values whose round trip through the tool's byte
// conversions is lossless, as a factory calibration would be. Only the items
// that a phone of this kind has are written.
void writeCalibration(Phone& phone, const PhoneTemplate& t, QRandomGenerator& random) {
    const QStringList used = calibrationItemsOf(t);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        // Every item's random bytes are drawn even when put skips the item, so the generator's
        // sequence does not depend on which items the phone has.
        if (used.contains(name)) phone.writeCal(name, bytes);
    };
    put("cal_block", randomBytes(random, 260));
    put("cal_pair", randomBytes(random, 8));
    put("cal_value", randomBytes(random, 4));
    QByteArray wide = randomBytes(random, 36);
    // Bytes 26 to 28 of the wide item, and bytes 0 to 2 of the narrow one, are kept within 0..7.
    for (int i : {26, 27, 28}) wide[i] = static_cast<char>(random.bounded(8));
    put("tx_wide", wide);
    QByteArray narrow = randomBytes(random, 28);
    for (int i : {0, 1, 2}) narrow[i] = static_cast<char>(random.bounded(8));
    narrow[24] = static_cast<char>(191);
    put("tx_narrow", narrow);
    put("tx_v3", randomBytes(random, 40));
    for (int band = 0; band < 4; ++band) {
        // Each APC block is a word of 0..999, then either two more such words (newer format) or
        // eight zero bytes, then 664 random bytes, so it is 676 bytes in both formats.
        QByteArray apc = word(random.bounded(1000u)) +
                         (t.newerApc ? word(random.bounded(1000u)) + word(random.bounded(1000u))
                                     : QByteArray(8, '\0')) +
                         randomBytes(random, 664);
        put(QStringLiteral("apc%1").arg(band), apc);
        put(QStringLiteral("band%1").arg(band), randomBytes(random, 664));
    }
    QByteArray range;
    for (int i = 0; i < 26; ++i) {
        // Twenty-six words make 104 bytes. The first 13 words are at most 6650, and the last 13
        // are at most 1000000.
        const std::uint32_t limit = i < 13 ? 6650 : 1000000;
        range += word(random.bounded(limit + 1));
    }
    put("range_table", range);
    // The identity texts bypass put and are always written, whatever calibrationItemsOf lists.
    phone.writeCalText("imei1", withCheckDigit(t.imei1).toLatin1());
    // Without a second IMEI, imei2 is still written, but empty.
    phone.writeCalText("imei2", t.secondImei ? withCheckDigit(t.imei2).toLatin1() : QByteArray());
    phone.writeCalText("barcode", t.barcode.toLatin1());
    QByteArray address(6, '\0');
    // Only chip kinds 17 and 33 get a derived address. Other kinds, or a text that fails to
    // convert, leave six zero bytes.
    if (t.btChipKind == 17 || t.btChipKind == 33)
        address = btAddressBytes(btAddressTextFromBarcode(t.barcode.toLatin1())).value_or(address);
    phone.writeCal("bt_address", address);
}

QStringList writeItems(Phone& phone, const PhoneTemplate& t, QRandomGenerator& random) {
    QStringList items;
    if (t.customItem) {
        // The custom item is 128 random bytes.
        phone.writeItem(chiplib::nvram::kCustomItem, randomBytes(random, 128));
        items << chiplib::nvram::kCustomItem;
    }
    if (t.wlan) {
        // One length per WLAN item, taken in the order of wlanItems().
        const int lengths[] = {64, 64, 32, 16, 8, 6, 6, 32};
        for (int i = 0; i < wlanItems().size(); ++i) {
            phone.writeItem(wlanItems()[i], randomBytes(random, lengths[i]));
            items << wlanItems()[i];
        }
    }
    // Only chip kinds that have a radio record get one, and the item name comes from the shared
    // table.
    const QString radio = btRadioItem(t.btChipKind);
    if (!radio.isEmpty()) {
        QByteArray structure = defaultBtRadio();
        const auto address = btAddressBytes(btAddressTextFromBarcode(t.barcode.toLatin1()));
        // The barcode's address replaces the six zero bytes at the start of the default structure.
        if (address) structure.replace(0, 6, *address);
        phone.writeItem(radio, packBtRadio(structure));
        items << radio;
    }
    return items;
}

}  // namespace

QStringList calibrationItemsOf(const PhoneTemplate& t) {
    // These twelve items exist for every kind of phone.
    QStringList items = {"cal_block", "cal_pair",    "cal_value", "apc0",  "apc1",    "apc2",
                         "apc3",      "range_table", "imei1",     "imei2", "barcode", "bt_address"};
    // With the default template, chip id 0x200000 and SetBBTxCfg3 both pick tx_wide, and the
    // duplicate is removed below.
    items << (hasWideTxConfig(t.chipId) ? QStringLiteral("tx_wide") : QStringLiteral("tx_narrow"));
    // Either capability bit 2 or bit 3 is enough to add the variant item and the four band blocks.
    if (t.capabilities & kTxVariantBits) {
        items << variantTxItem(t);
        for (int band = 0; band < 4; ++band) items << QStringLiteral("band%1").arg(band);
    }
    items.removeDuplicates();
    return items;
}

const QStringList& wlanItems() {
    static const QStringList items(chiplib::nvram::kWlanItems.begin(),
                                   chiplib::nvram::kWlanItems.end());
    return items;
}

QString btRadioItem(int btChipKind) {
    return QString::fromLatin1(chiplib::nvram::btRadioItem(btChipKind));
}

QByteArray defaultBtRadio() {
    QByteArray structure(60, '\0');
    // The first six bytes stay zero for the address, and bytes 6..59 hold 0x46..0x7B.
    for (int i = 6; i < structure.size(); ++i) structure[i] = static_cast<char>(0x40 + i);
    return structure;
}

QByteArray packBtRadio(const QByteArray& structure) {
    std::uint32_t sum = 0;
    // The sum covers every byte of the input. For the default structure with a zero address, that
    // is 54 * 64 + (6 + 59) * 54 / 2 = 5211.
    for (const char byte : structure) sum += static_cast<unsigned char>(byte);
    // The structure is cut or padded to 60 bytes, and its little-endian sum follows, giving a
    // 64-byte record.
    return structure.left(60).leftJustified(60, '\0') + word(sum);
}

bool applyPreset(const QString& name, PhoneTemplate* phone) {
    // "full" is simply the template's own defaults.
    if (name == QLatin1String("full")) {
        *phone = PhoneTemplate{};
        return true;
    }
    if (name == QLatin1String("basic")) {
        *phone = PhoneTemplate{};
        // "basic" keeps the defaults for model, version, IMEIs, barcode and bridge, and overrides
        // the rest.
        phone->secondImei = false;
        phone->customItem = false;
        phone->wlan = false;
        phone->btChipKind = 17;
        phone->newerApc = false;
        phone->chipType = 9;
        phone->chipId = 0x6229;
        phone->capabilities = 0;
        phone->operations = {};
        return true;
    }
    return false;
}

QString createPhone(const QString& folder, const PhoneTemplate& t) {
    // An existing phone.ini means a phone is already there, and nothing is touched.
    if (QFileInfo::exists(folder + QStringLiteral("/phone.ini")))
        return QStringLiteral("a phone exists in %1 already").arg(folder);
    // mkpath also creates the phone folder itself. A failure part-way can leave some of the
    // subfolders behind.
    for (const char* sub : {"cal", "nvram", "flash", "fs/C", "fs/D"})
        if (!QDir().mkpath(folder + '/' + sub))
            return QStringLiteral("cannot create %1").arg(folder);
    Phone phone(folder);
    // Phones made from the same first IMEI and barcode start from the same seed.
    QRandomGenerator random(qHash(t.imei1 + t.barcode));
    writeCalibration(phone, t, random);
    const QStringList items = writeItems(phone, t, random);
    phone.setSetting("model", t.model);
    phone.setSetting("software", t.model + '_' + t.version);
    phone.setSetting("second_imei", t.secondImei ? "1" : "0");
    phone.setSetting("chip_type", QString::number(t.chipType));
    // The chip id is written in hex without padding, so 0x6229 stays "0x6229".
    phone.setSetting("chip_id", QStringLiteral("0x%1").arg(t.chipId, 0, 16));
    phone.setSetting("bt_chip", QString::number(t.btChipKind));
    phone.setSetting("capabilities", QString::number(t.capabilities));
    phone.setSetting("operations", t.operations.join(','));
    phone.setSetting("apc_format", t.newerApc ? "newer" : "older");
    // Records which NVRAM items writeItems actually wrote.
    phone.setSetting("nvram_items", items.join(','));
    // Drawn after all calibration and items, so it depends on everything drawn before it.
    phone.setSetting("probe_value", QString::number(random.bounded(100000u)));
    phone.setSetting("brom_stage", "4");
    phone.setSetting("bridge", t.bridge);
    // A new phone starts Off, with no META sessions or flashes yet, and with firmware marked good.
    phone.setMode(Mode::Off);
    phone.setState("meta_sessions", "0");
    phone.setState("flashes", "0");
    phone.setState("firmware", "good");
    return {};
}

}  // namespace phonesim
