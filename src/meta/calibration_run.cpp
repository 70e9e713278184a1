/*
 * Holds the out-of-line members of CalibrationRun: the pause on the session's clock and the
 * recording of the first failed save.
 */
#include "calibration_run.h"

#include "common/unitly.h"

namespace meta {

void CalibrationRun::wait(double x) const { BusyWait(clock, x); }

void CalibrationRun::failedToWrite(const QString& what, const QString& path,
                                   const platform::Status& prepared) {
    // Only the first failure is kept; later ones are dropped.
    if (writeFailure) return;
    writeFailure = prepared ? platform::Failure(
                                  QStringLiteral("save"), what + QStringLiteral(" into ") + path,
                                  QStringLiteral("the library's status %1").arg(phone.lastResult))
                            : prepared.failure().within(what);
}

}  // namespace meta
