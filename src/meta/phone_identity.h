#pragma once

#include <cstdint>

#include "meta/calibration_run.h"

namespace meta {

// Reads the phone's names into its record, as both backups do: the second
// IMEI (a phone with one SIM has none, so its status counts for nothing),
// then the first IMEI and the barcode as steps of the run.
void readIdentity(CalibrationRun& run, std::uint32_t barcodeTimeoutMs);

}  // namespace meta
