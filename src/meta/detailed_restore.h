#pragma once

#include "meta/calibration_run.h"

namespace meta {

// Writes every item the detailed backup kept in the phone record back into
// the phone, one by one, the APC tables from the APC file. True when all of
// it was written.
bool detailedRestore(CalibrationRun& run);

}  // namespace meta
