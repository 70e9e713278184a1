#pragma once

#include <QString>
#include <optional>

#include "meta/calibration_run.h"

namespace meta {

// The Bluetooth address text derived from a barcode: characters 4 to 11 as
// two base-36 numbers (0-9, A-Z), written "%06X%06X", hex digit pairs in
// reverse order (ABC12345678 gives A4AE03D0C000). Nothing for a barcode
// shorter than 11 characters or with other characters there.
std::optional<QString> btAddressText(const QByteArray& barcode);

// BTAdd<slot>.txt in the program folder, the file the library reads the address from.
QString btAddressFilePath(const QString& programFolder, std::uint32_t slot);

// Writes the address derived from the saved barcode into the phone, by its
// Bluetooth chip kind: 17 and 33 through their own calls, 18 to 20 into
// their radio record. False for any other kind or a barcode that gives no
// address.
bool writeBtAddress(CalibrationRun& run);

// The restore's Bluetooth step: a phone that does not tell its Bluetooth chip
// gets no address and that is no failure; otherwise the address is written,
// its outcome not used.
void restoreBtAddress(CalibrationRun& run);

}  // namespace meta
