#pragma once

#include <cstdint>

#include "meta/calibration_run.h"

namespace meta {

// The library hands some TX configuration bytes over as three-bit codes
// (0-7) and takes them back as signed values; byte 24 of the narrow form is
// scaled by 191.
std::int8_t signedTxCode(std::uint8_t code);
void toSignedTxCodes(TxConfigWide& config);
void toSignedTxCodes(TxConfigNarrow& config);
void toLibraryTxCodes(TxConfigWide& config);
void toLibraryTxCodes(TxConfigNarrow& config);

// The baseband chips (0x200000, 0x2000000) whose TX configuration is the wide form.
bool usesWideTxConfig(std::uint32_t chipId);

// Reads the TX configuration of the phone's form into the record and converts
// its bytes, also when the read failed. The status is the read's.
ChipStatus readTxConfig(CalibrationRun& run, std::uint32_t chipId);

// The TX configuration variant of the phone, asked anew each time.
enum class TxVariant { V3 = 0, V1 = 1, V2 = 2, V3ByCfg4 = 3, V3ByCfg5 = 4 };
TxVariant txVariant(const CalibrationRun& run);

ChipStatus readTxVariant(CalibrationRun& run, TxVariant variant);
ChipStatus writeTxVariant(CalibrationRun& run, TxVariant variant);
// Variants 1 and 2 go into the record file; the others are not saved (0).
ChipStatus saveTxVariant(CalibrationRun& run, TxVariant variant, const char* path);

// Bit 2 or 3 of the capability flags: the phone has a variant and band blocks.
bool hasTxVariant(std::uint8_t capabilityFlags);
// The capability flags with the bits cleared first; 0 when the query failed.
std::uint8_t readCapabilityFlags(const CalibrationRun& run);

}  // namespace meta
