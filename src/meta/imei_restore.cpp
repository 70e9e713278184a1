/*
 * Writes the saved IMEIs back, each with the check digit the library computes for it. The second
 * IMEI is written only when the phone answers a second-IMEI read.
 */
#include "imei_restore.h"

#include <string>

#include "meta/call_timeouts.h"

namespace meta {
void applyCheckDigit(ImeiField& imei, std::uint16_t digit) {
    imei.back() = 0;
    // The first decimal character of digit is taken, so a digit of 7 gives '7' and 12 gives '1'.
    imei[14] = std::to_string(digit).front();
    imei[15] = 0;
}

ChipStatus fixCheckDigit(MetaHandle h, ImeiField& imei) {
    imei.back() = 0;
    std::uint16_t digit = 0;
    if (const ChipStatus status = appImeiCheckDigit(h, imei.data(), &digit)) return status;
    applyCheckDigit(imei, digit);
    return 0;
}

bool restoreImeis(CalibrationRun& run) {
    PhoneRecord& phone = run.phone;
    ImeiField probe{};
    // The probe read only decides whether a second IMEI exists; its text is not used.
    if (run.ok() && appReadSecondImei(run.h, kQuickTimeoutMs, kSimCount, &probe) == 0) {
        run.step([&] { return fixCheckDigit(run.h, phone.imei2); });
        run.step([&] {
            return appWriteSecondImei(run.h, kQuickTimeoutMs, 1, 0, kSimCount, &phone.imei2);
        });
        if (!run.ok()) return false;
    }
    run.step([&] { return fixCheckDigit(run.h, phone.imei1); });
    run.step([&] { return appWriteImei(run.h, &phone.imei1, kRecordTimeoutMs); });
    return run.ok();
}

}  // namespace meta
