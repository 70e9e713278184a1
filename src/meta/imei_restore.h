#pragma once

#include <cstdint>

#include "meta/calibration_run.h"

namespace meta {

// Puts the first decimal character of digit at the 15th place and ends the
// text after it: the first 14 digits and the check digit. A shorter text
// keeps its end where it was.
void applyCheckDigit(ImeiField& imei, std::uint16_t digit);

// Asks the library for the check digit of imei and applies it.
ChipStatus fixCheckDigit(MetaHandle h, ImeiField& imei);

// Writes the saved IMEIs back with their check digits fixed: the second one
// only when the phone answers the second-IMEI read. False when a write
// failed.
bool restoreImeis(CalibrationRun& run);

}  // namespace meta
