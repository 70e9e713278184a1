#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace phonesim {

// The WLAN items of the shared list, in order.
const QStringList& wlanItems();
// Bluetooth radio record of chip kinds 18, 19 and 20; empty for other kinds.
QString btRadioItem(int btChipKind);
inline constexpr int kBtRadioRecordLength = 64;  // 60-byte structure and a checksum

// What `phonesim create` makes; the presets "full" and "basic" fill it.
struct PhoneTemplate {
    QString model = QStringLiteral("A1");
    QString version = QStringLiteral("V1.0");
    QString imei1 = QStringLiteral("35693803564380");  // check digit added when 14 digits
    QString imei2 = QStringLiteral("35693803564398");
    QString barcode = QStringLiteral("ZEL12345678AB");
    bool secondImei = true;
    bool customItem = true;
    bool wlan = true;
    int btChipKind = 18;
    bool newerApc = true;
    std::uint32_t chipType = 33;        // connect report
    std::uint32_t chipId = 0x200000;    // baseband chip identifier
    std::uint32_t capabilities = 0x0C;  // bits 2 and 3: band blocks and TX variants
    QStringList operations = {QStringLiteral("META_MISC_GetIMEILocation_r"),
                              QStringLiteral("META_Rf_SetBBTxCfg3")};
    QString bridge = QStringLiteral("none");
};

// Capability bits 2 and 3: the phone has band blocks and a TX variant.
inline constexpr std::uint32_t kTxVariantBits = 0x0C;

// The calibration items (files of cal/) of a phone: those the program's
// detailed backup reads and its restore writes for a phone of this kind.
QStringList calibrationItemsOf(const PhoneTemplate& phone);

// Fills a template from a preset name; false for an unknown name.
bool applyPreset(const QString& name, PhoneTemplate* phone);

// Creates the phone folder (phone.ini, cal/, nvram/, flash/, fs/C, fs/D);
// an error text, or empty on success.
QString createPhone(const QString& folder, const PhoneTemplate& phone);

// The radio structure the firmware brings: settings of the chip, no address.
QByteArray defaultBtRadio();

// Packs a radio structure into a record (structure, then its byte sum).
QByteArray packBtRadio(const QByteArray& structure);

}  // namespace phonesim
