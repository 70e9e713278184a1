/*
 * Fills the phone record with its second IMEI, first IMEI and barcode, in that order.
 */
#include "phone_identity.h"

#include "meta/call_timeouts.h"

namespace meta {
void readIdentity(CalibrationRun& run, std::uint32_t barcodeTimeoutMs) {
    PhoneRecord& p = run.phone;
    if (run.ok()) {
        p.imei2.fill(0);
        // A failed read may leave partial bytes, so the field is zeroed again and the status
        // dropped.
        if (appReadSecondImei(run.h, kQuickTimeoutMs, kSimCount, &p.imei2) != 0) p.imei2.fill(0);
        p.imei2.back() = 0;
    }
    run.step([&] { return appReadImei(run.h, kRecordTimeoutMs, &p.imei1); });
    // Terminated even when the step was skipped or failed, so the field stays a C string.
    p.imei1.back() = 0;
    run.step([&] { return appReadBarcode(run.h, barcodeTimeoutMs, &p.barcode); });
    p.barcode.back() = 0;
}

}  // namespace meta
