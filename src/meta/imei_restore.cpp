#include "imei_restore.h"

#include <string>

namespace meta {
namespace {

constexpr std::uint32_t kSecondImeiTimeoutMs = 2000;
constexpr std::uint32_t kImeiTimeoutMs = 8000;
constexpr std::int32_t kSimCount = 2;

}  // namespace

void applyCheckDigit(ImeiField& imei, std::uint16_t digit) {
    imei.back() = 0;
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
    if (run.ok() && appReadSecondImei(run.h, kSecondImeiTimeoutMs, kSimCount, &probe) == 0) {
        run.step([&] { return fixCheckDigit(run.h, phone.imei2); });
        run.step([&] {
            return appWriteSecondImei(run.h, kSecondImeiTimeoutMs, 1, 0, kSimCount, &phone.imei2);
        });
        if (!run.ok()) return false;
    }
    run.step([&] { return fixCheckDigit(run.h, phone.imei1); });
    run.step([&] { return appWriteImei(run.h, &phone.imei1, kImeiTimeoutMs); });
    return run.ok();
}

}  // namespace meta
