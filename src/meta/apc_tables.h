#pragma once

#include <cstdint>

#include "meta/calibration_run.h"

namespace meta {

inline constexpr std::int32_t kBands = 4;

// The phone's APC table format: 0 from the probe means the newer one. The
// probe is asked twice, first with firstTimeoutMs; the status is the last answer.
ChipStatus probeApcFormat(const CalibrationRun& run, std::uint32_t firstTimeoutMs,
                          std::uint32_t secondTimeoutMs);

// Each walks bands 0 to 3 as steps of the run: the first failure stops it.
// Reads of the newer format and all writes wait 250 ms after each band.
void readApcTables(CalibrationRun& run, bool newer);
void writeApcTables(CalibrationRun& run, bool newer);
// Save into and load from an INI file; kStepRefused after a failed band.
void saveApcTables(CalibrationRun& run, bool newer, const char* path);
void loadApcTables(CalibrationRun& run, bool newer, const char* path);

}  // namespace meta
