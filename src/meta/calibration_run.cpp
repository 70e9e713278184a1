#include "calibration_run.h"

#include "common/unitly.h"

namespace meta {

void CalibrationRun::wait(double x) const { BusyWait(clock, x); }

}  // namespace meta
