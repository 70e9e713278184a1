/*
 * Keeps a phone record's custom item, its WLAN items and its own Bluetooth address as INI text: an
 * NVRAM section with one hex entry per non-empty item, and a Bluetooth section with the address
 * when the record has one. savedItemsText builds that text, and keepSavedItems queues it among the
 * caller's whole writes. The file path comes from savedItemsPath, so a phone without an IMEI gets
 * no file. takeSavedItems reads the same file back into the record.
 */
#include "saved_items.h"

#include <algorithm>

#include "chipdefs/nvram_items.h"
#include "meta/calibration_files.h"
#include "platform/ini_file.h"

namespace meta {
namespace {

using chiplib::nvram::kCustomItem;
using chiplib::nvram::kWlanItems;

const QString kSection = QStringLiteral("NVRAM");
const QString kBtSection = QStringLiteral("Bluetooth");
const QString kBtAddressKey = QStringLiteral("Address");

// The item name becomes the key and the record's bytes become lowercase hex, so bytes {0x0A, 0xFF}
// are written as "0aff".
std::pair<QString, QString> entryOf(const char* item, const NvramRecord& record) {
    const QByteArray bytes(reinterpret_cast<const char*>(record.data()),
                           static_cast<qsizetype>(record.size()));
    return {QString::fromLatin1(item), QString::fromLatin1(bytes.toHex())};
}

// The entry's text is turned back into bytes. QByteArray::fromHex skips characters that are not
// hex digits.
NvramRecord take(const platform::IniFile& file, const char* item) {
    const QByteArray bytes =
        QByteArray::fromHex(file.readString(kSection, QString::fromLatin1(item)).toLatin1());
    return NvramRecord(bytes.begin(), bytes.end());
}

platform::IniSection addressSection(const BtAddress& address) {
    const QByteArray bytes(reinterpret_cast<const char*>(address.data()),
                           static_cast<qsizetype>(address.size()));
    return {kBtSection, {{kBtAddressKey, QString::fromLatin1(bytes.toHex())}}};
}

std::optional<BtAddress> takeAddress(const platform::IniFile& file) {
    const QByteArray bytes =
        QByteArray::fromHex(file.readString(kBtSection, kBtAddressKey).toLatin1());
    // The address is taken only at its exact length, so a short, long or absent entry gives no
    // address rather than a partly filled one.
    BtAddress address{};
    if (bytes.size() != static_cast<qsizetype>(address.size())) return std::nullopt;
    std::copy(bytes.begin(), bytes.end(), address.begin());
    return address;
}

}  // namespace

QByteArray savedItemsText(const PhoneRecord& phone) {
    platform::IniSection items{kSection, {}};
    // Empty items are left out of the text, and take then reads them back as empty records.
    if (!phone.customItem.empty()) items.entries.append(entryOf(kCustomItem, phone.customItem));
    for (std::size_t i = 0; i < kWlanItemCount; ++i)
        if (!phone.wifiItems[i].empty())
            items.entries.append(entryOf(kWlanItems[i], phone.wifiItems[i]));
    QList<platform::IniSection> sections{items};
    if (phone.ownBtAddress) sections.append(addressSection(*phone.ownBtAddress));
    return platform::iniText(sections);
}

platform::Status keepSavedItems(const QString& programFolder, const PhoneRecord& phone,
                                platform::WholeWrites& writes) {
    const auto path = savedItemsPath(programFolder, phone);
    // Without an IMEI there is no file name, so the write is refused before anything is queued.
    if (!path)
        return platform::Failure(QStringLiteral("name"), QStringLiteral("the saved items' file"),
                                 QStringLiteral("the phone has no IMEI"));
    return writes.writeFile(*path, savedItemsText(phone));
}

void takeSavedItems(const QString& programFolder, PhoneRecord& phone) {
    const auto path = savedItemsPath(programFolder, phone);
    // With no path, the record keeps what it already holds.
    if (!path) return;
    const platform::IniFile file(*path);
    // Every item is replaced, including those the file lacks, so no value from before the read
    // survives.
    phone.customItem = take(file, kCustomItem);
    for (std::size_t i = 0; i < kWlanItemCount; ++i) phone.wifiItems[i] = take(file, kWlanItems[i]);
    phone.ownBtAddress = takeAddress(file);
}

}  // namespace meta
