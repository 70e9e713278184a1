#pragma once

#include "meta/calibration_run.h"

namespace meta {

// Reads every calibration item into the phone record, one by one, and has
// the library save them into the APC file and the record file; then the WLAN
// items. True when all of it was saved.
bool detailedBackup(CalibrationRun& run);

}  // namespace meta
