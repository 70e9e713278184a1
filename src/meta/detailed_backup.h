#pragma once

#include "meta/calibration_run.h"
#include "platform/whole_file.h"

namespace meta {

// Reads every calibration item into the phone record, one by one, and has
// the library save them into the APC file and the record file; then the WLAN
// items. True when all of it was saved; the two files then join writes,
// still under their prepared names.
bool detailedBackup(CalibrationRun& run, platform::WholeWrites& writes);

}  // namespace meta
