/*
 * Reads and writes the phone's Bluetooth address over a META handle. The address to write comes
 * from the barcode when btAddressText decodes one, and the library turns that text into bytes
 * through a per-slot file. Otherwise it is run.phone.ownBtAddress, which the backup takes from
 * readOwnBtAddress. The write is framed by begin and end calls and dispatched on the chip kind the
 * phone reports.
 */
#include "bt_address.h"

#include <QFile>
#include <algorithm>

#include "chipdefs/nvram_items.h"
#include "meta/call_timeouts.h"
#include "meta/nvram_records.h"

namespace meta {
namespace {

constexpr std::uint32_t kBtFrameTimeoutMs = 500;

std::optional<int> base36Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only uppercase letters count: 'A' (65) minus 55 gives 10 and 'Z' gives 35. A lowercase
    // letter or any other byte invalidates the whole number.
    if (c >= 'A' && c <= 'Z') return c - 55;
    return std::nullopt;
}

std::optional<std::uint32_t> base36Number(const QByteArray& digits) {
    std::uint32_t number = 0;
    for (const char c : digits) {
        const auto digit = base36Digit(c);
        if (!digit) return std::nullopt;
        number = number * 36 + static_cast<std::uint32_t>(*digit);
    }
    return number;
}

// The radio record keeps the address in the first six bytes of its unpacked form.
ChipStatus updateRadioRecord(MetaHandle h, const char* item, const BtAddress& address) {
    NvramRecord record;
    if (const ChipStatus status = readNvramRecord(h, item, kRecordTimeoutMs, &record))
        return status;
    BtRadioRecord radio;
    if (const ChipStatus status =
            metaUnpackBtRadio(&radio, record.data(), static_cast<std::int32_t>(record.size())))
        return status;
    // Only the address bytes are replaced; the other unpacked fields go back as they were read.
    std::copy(address.begin(), address.end(), radio.bytes);
    std::int32_t length = 0;
    if (const ChipStatus status = metaRecordLength(item, &length)) return status;
    // The packed buffer is sized by the library's record length, not by the size read, and a
    // non-positive length is refused before allocating.
    if (length <= 0) return kStepRefused;
    NvramRecord packed(static_cast<std::size_t>(length));
    metaPackBtRadio(&radio, packed.data(), length);
    return writeNvramData(h, item, kRecordTimeoutMs, packed);
}

ChipStatus writeAddressByKind(MetaHandle h, std::uint8_t kind, const BtAddress& address) {
    if (kind == 17) return appWriteBtAddressKind17(h, 12000, &address);
    if (kind == 33) return appWriteBtAddressKind33(h, kQueryTimeoutMs, &address);
    // Other kinds go through their radio record when btRadioItem names one; a kind with neither
    // path is refused.
    if (const char* item = chiplib::nvram::btRadioItem(kind))
        return updateRadioRecord(h, item, address);
    return kStepRefused;
}

bool writeAddressFile(const QString& path, const QString& addressText) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Truncates any earlier file for this slot. The function returns true only when every byte was
    // written.
    const QByteArray content =
        QByteArrayLiteral("[BT Info]\r\nBT Address=") + addressText.toLatin1();
    return file.write(content) == content.size();
}

QByteArray barcodeOf(const PhoneRecord& phone) {
    // qstrnlen stops at the first NUL or at the array's end, so a barcode that fills its array
    // without a terminator is still bounded.
    return QByteArray(phone.barcode.data(),
                      static_cast<qsizetype>(qstrnlen(phone.barcode.data(), phone.barcode.size())));
}

// The library turns the text into the address bytes, through the file it reads.
ChipStatus addressFromText(const CalibrationRun& run, const QString& text, BtAddress* address) {
    const QString path = btAddressFilePath(run.programFolder, run.slot);
    if (!writeAddressFile(path, text)) return kStepRefused;
    return appReadBtAddressFile(run.h, path.toUtf8().constData(), address);
}

// The barcode's address when it gives one, else the phone's own.
ChipStatus addressToWrite(const CalibrationRun& run, BtAddress* address) {
    // A barcode that is too short or holds a non-base-36 digit falls back to the phone's own
    // address; with neither, nothing is written.
    if (const auto text = btAddressText(barcodeOf(run.phone)))
        return addressFromText(run, *text, address);
    if (!run.phone.ownBtAddress) return kStepRefused;
    *address = *run.phone.ownBtAddress;
    return 0;
}

ChipStatus writeBtAddress(const CalibrationRun& run) {
    BtAddress address{};
    // The address is settled before the begin frame, so a missing address sends nothing to the
    // phone.
    if (const ChipStatus status = addressToWrite(run, &address)) return status;
    metaBeginBtAddressWrite(run.h, kBtFrameTimeoutMs);
    std::uint8_t kind = 0;
    metaReadBtChipKind(run.h, kQueryTimeoutMs, &kind);
    if (const ChipStatus status = writeAddressByKind(run.h, kind, address)) return status;
    metaEndBtAddressWrite(run.h, kBtFrameTimeoutMs);
    return 0;
}

std::optional<BtAddress> radioRecordAddress(MetaHandle h, const char* item) {
    NvramRecord record;
    if (readNvramRecord(h, item, kRecordTimeoutMs, &record) != 0) return std::nullopt;
    BtRadioRecord radio;
    if (metaUnpackBtRadio(&radio, record.data(), static_cast<std::int32_t>(record.size())) != 0)
        return std::nullopt;
    BtAddress address{};
    std::copy_n(radio.bytes, address.size(), address.begin());
    return address;
}

}  // namespace

std::optional<QString> btAddressText(const QByteArray& barcode) {
    if (barcode.size() < 11) return std::nullopt;
    const auto high = base36Number(barcode.mid(3, 4));
    const auto low = base36Number(barcode.mid(7, 4));
    if (!high || !low) return std::nullopt;
    // Four base-36 digits reach at most 1679615 (0x19A0FF), so each half fills exactly six hex
    // digits and the text always has twelve.
    const QString digits = QStringLiteral("%1%2")
                               .arg(*high, 6, 16, QLatin1Char('0'))
                               .arg(*low, 6, 16, QLatin1Char('0'))
                               .toUpper();
    QString address;
    // Byte pairs are reversed: high 1 and low 10 give 00000100000A, which becomes 0A0000010000.
    for (qsizetype pair = digits.size() - 2; pair >= 0; pair -= 2) address += digits.mid(pair, 2);
    return address;
}

QString btAddressFilePath(const QString& programFolder, std::uint32_t slot) {
    // programFolder is used as a plain prefix: slot 2 gives <programFolder>BTAdd2.txt.
    return programFolder + QStringLiteral("BTAdd") + QString::number(slot) + QStringLiteral(".txt");
}

std::optional<BtAddress> readOwnBtAddress(const CalibrationRun& run) {
    std::uint8_t kind = 0;
    if (metaReadBtChipKind(run.h, kQueryTimeoutMs, &kind) != 0) return std::nullopt;
    const char* item = chiplib::nvram::btRadioItem(kind);
    if (!item) return std::nullopt;
    // Null when the kind cannot be read, when the kind has no radio item, or when its record
    // cannot be read or unpacked.
    return radioRecordAddress(run.h, item);
}

void restoreBtAddress(CalibrationRun& run) {
    std::uint8_t kind = 0;
    // The kind is read here only to decide whether the status counts; writeBtAddress reads it
    // again for itself.
    if (!run.ok() || metaReadBtChipKind(run.h, kQueryTimeoutMs, &kind) != 0) return;
    const ChipStatus status = writeBtAddress(run);
    // Only these kinds could keep their address, so only they must end with one.
    if (chiplib::nvram::btRadioItem(kind)) run.phone.lastResult = status;
}

}  // namespace meta
