#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace phonesim {

// Luhn check digit of the first 14 digits of an IMEI; nothing when they are
// not 14 digits.
std::optional<int> imeiCheckDigit(const QByteArray& imei);

// The Bluetooth address text that the tool derives from a barcode
// (characters 4 to 11, two base-36 numbers, hex digit pairs reversed).
QString btAddressTextFromBarcode(const QByteArray& barcode);

// Six address bytes from a twelve-digit address text, in text order.
std::optional<QByteArray> btAddressBytes(const QString& text);

}  // namespace phonesim
