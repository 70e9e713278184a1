#include "calibration_run.h"

#include "server/unitly.h"

namespace meta {

void CalibrationRun::wait(double x) const { BusyWait(clock, x); }

}  // namespace meta
