/*
 * Derives identity values for a virtual phone: the Luhn check digit of an IMEI, a Bluetooth
 * address text computed from a barcode, and the six address bytes of such a text.
 */
#include "rules.h"

#include <cctype>

namespace phonesim {

std::optional<int> imeiCheckDigit(const QByteArray& imei) {
    if (imei.size() < 14) return std::nullopt;
    int sum = 0;
    for (int i = 0; i < 14; ++i) {
        const char c = imei[i];
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        // Odd indexes are doubled, and a doubled digit above 9 loses 9, so 7 becomes 14 and then
        // 5.
        if (i % 2 == 1) {
            digit *= 2;
            if (digit > 9) digit -= 9;
        }
        sum += digit;
    }
    // Tops the sum up to the next multiple of ten: a sum of 47 gives 3, and a sum of 40 gives 0
    // rather than 10.
    return (10 - sum % 10) % 10;
}

QString btAddressTextFromBarcode(const QByteArray& barcode) {
    // A barcode too short to reach character 11 is padded with '0' to eight characters.
    const QByteArray used = barcode.mid(3, 8).leftJustified(8, '0');
    auto number = [&used](int first) {
        int value = 0;
        for (int i = first; i < first + 4; ++i) {
            const int c = static_cast<unsigned char>(used[i]);
            // Reads four characters as base-36 digits: '0'..'9' give 0..9, and 'A'..'Z' give
            // 10..35 because 'A' is 65. For example, "1234" gives 49360, and no value reaches 36^4
            // = 1679616, so six hex digits always hold it.
            value = value * 36 + (c < 'A' ? c - '0' : c - 55);
        }
        return value;
    };
    const QString digits = QString::asprintf("%06X%06X", number(0), number(4)).replace(' ', '0');
    QString address;
    // Emits the six hex pairs last to first, so "00C0D003AEA4" becomes "A4AE03D0C000".
    for (int pair = 5; pair >= 0; --pair) address += digits.mid(pair * 2, 2);
    return address;
}

std::optional<QByteArray> btAddressBytes(const QString& text) {
    if (text.size() != 12) return std::nullopt;
    for (const QChar c : text)
        if (!isxdigit(c.toLatin1())) return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (bytes.size() != 6) return std::nullopt;
    return bytes;
}

}  // namespace phonesim
