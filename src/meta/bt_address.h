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

// Before the flash: the phone's own address, which only chip kinds 18 to 20
// can tell (the first six bytes of their radio record). Nothing for the other
// kinds, or when the record cannot be read.
std::optional<BtAddress> readOwnBtAddress(const CalibrationRun& run);

// The restore's Bluetooth step. The address is the one the saved barcode
// gives, else the phone's own from before the flash; it goes in by the chip
// kind: 17 and 33 through their own calls, 18 to 20 into their radio record.
// A phone that does not tell its chip kind gets none. On kinds 18 to 20 a
// phone left without its address fails the step; the other kinds cannot tell
// their address, so there an address that was not written is no failure.
void restoreBtAddress(CalibrationRun& run);

}  // namespace meta
