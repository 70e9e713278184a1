#pragma once

#include "meta/calibration_run.h"

namespace meta {

// Has the library load the backup folder into the phone, then writes the
// IMEIs, the Bluetooth address and the custom item from the phone record.
// True when all of it is back and the phone's range table is the saved one.
bool folderRestore(CalibrationRun& run);

}  // namespace meta
