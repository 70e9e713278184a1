/*
 * Converts TX configuration bytes between the library's three-bit codes and signed values. It also
 * works out the phone's TX variant by asking which operations the phone supports. readTxConfig
 * picks the wide or narrow form by chip ID, reads it and converts it. readTxVariant,
 * writeTxVariant and saveTxVariant send each variant to the narrow, wide or V3 library call for
 * that variant.
 */
#include "tx_config.h"

#include "meta/call_timeouts.h"

namespace meta {
namespace {

// Bits 2 and 3 of the capability flags.
constexpr std::uint8_t kVariantBits = 0x0C;

template <std::size_t N>
void signBytes(std::array<std::uint8_t, N>& config, std::initializer_list<std::size_t> at) {
    // Each listed byte is replaced by its signed value. For example, code 5 becomes kSigns[5] = -3
    // and is stored as the byte 0xFD.
    for (const std::size_t i : at) config[i] = static_cast<std::uint8_t>(signedTxCode(config[i]));
}

template <std::size_t N>
void keepCodes(std::array<std::uint8_t, N>& config, std::initializer_list<std::size_t> at) {
    // Masking undoes signBytes: 0xFD & 0x07 = 5, so the signed -3 goes back to code 5.
    for (const std::size_t i : at) config[i] &= 0x07;
}

bool supported(const CalibrationRun& run, const char* operation) {
    return metaQueryOperation(run.h, kRecordTimeoutMs, operation) == 0;
}

// Chip types whose phones never have the fifth form.
bool withoutCfg5(std::uint32_t chipType) {
    // Chip types 3 and those above 18 are the only ones for which the fifth form is asked about.
    return chipType <= 2 || (chipType >= 4 && chipType <= 18);
}

}  // namespace

std::int8_t signedTxCode(std::uint8_t code) {
    // The index is masked, so any byte maps to one of the eight entries.
    static constexpr std::int8_t kSigns[8] = {0, 1, 2, 3, -4, -3, -2, -1};
    return kSigns[code & 0x07];
}

void toSignedTxCodes(TxConfigWide& config) { signBytes(config, {26, 28, 27}); }

void toSignedTxCodes(TxConfigNarrow& config) {
    signBytes(config, {0, 2, 1});
    // Integer division truncates, so 200 becomes 1, and toLibraryTxCodes then gives back 191, not
    // 200.
    config[24] = static_cast<std::uint8_t>(config[24] / 191);
}

void toLibraryTxCodes(TxConfigWide& config) { keepCodes(config, {26, 28, 27}); }

void toLibraryTxCodes(TxConfigNarrow& config) {
    keepCodes(config, {0, 2, 1});
    config[24] = static_cast<std::uint8_t>(config[24] * 191);
}

bool usesWideTxConfig(std::uint32_t chipId) { return chipId == 0x200000 || chipId == 0x2000000; }

ChipStatus readTxConfig(CalibrationRun& run, std::uint32_t chipId) {
    PhoneRecord& phone = run.phone;
    if (usesWideTxConfig(chipId)) {
        const ChipStatus status = appReadTxConfigWide(run.h, kRecordTimeoutMs, &phone.txConfigWide);
        toSignedTxCodes(phone.txConfigWide);
        return status;
    }
    const ChipStatus status = appReadTxConfigNarrow(run.h, kRecordTimeoutMs, &phone.txConfigNarrow);
    toSignedTxCodes(phone.txConfigNarrow);
    return status;
}

TxVariant txVariant(const CalibrationRun& run) {
    // The first supported operation wins, so a phone that supports both Cfg3 and Cfg2 counts as
    // V2.
    if (supported(run, "META_Rf_SetBBTxCfg3")) return TxVariant::V2;
    if (supported(run, "META_Rf_SetBBTxCfg2")) return TxVariant::V1;
    if (!withoutCfg5(run.phone.chipType) && supported(run, "META_Rf_SetBBTxCfg5"))
        return TxVariant::V3ByCfg5;
    if (supported(run, "META_Rf_SetBBTxCfg4")) return TxVariant::V3ByCfg4;
    // A phone that supports none of the queried operations is treated as V3.
    return TxVariant::V3;
}

ChipStatus readTxVariant(CalibrationRun& run, TxVariant variant) {
    PhoneRecord& phone = run.phone;
    switch (variant) {
        case TxVariant::V1:
            return appReadTxConfigNarrow(run.h, kRecordTimeoutMs, &phone.txConfigV1);
        case TxVariant::V2:
            return appReadTxConfigWide(run.h, kRecordTimeoutMs, &phone.txConfigV2);
        // V3, V3ByCfg4 and V3ByCfg5 all use the V3 record and call.
        default:
            return appReadTxConfigV3(run.h, kRecordTimeoutMs, &phone.txConfigV3);
    }
}

ChipStatus writeTxVariant(CalibrationRun& run, TxVariant variant) {
    const PhoneRecord& phone = run.phone;
    switch (variant) {
        case TxVariant::V1:
            return appWriteTxConfigNarrow(run.h, &phone.txConfigV1, kRecordTimeoutMs);
        case TxVariant::V2:
            return appWriteTxConfigWide(run.h, &phone.txConfigV2, kRecordTimeoutMs);
        default:
            return appWriteTxConfigV3(run.h, &phone.txConfigV3, kRecordTimeoutMs);
    }
}

ChipStatus saveTxVariant(CalibrationRun& run, TxVariant variant, const char* path) {
    switch (variant) {
        case TxVariant::V1:
            return appSaveTxConfigNarrow(run.h, path, &run.phone.txConfigV1);
        case TxVariant::V2:
            return appSaveTxConfigWide(run.h, path, &run.phone.txConfigV2);
        default:
            return 0;
    }
}

bool hasTxVariant(std::uint8_t capabilityFlags) { return (capabilityFlags & kVariantBits) != 0; }

std::uint8_t readCapabilityFlags(const CalibrationRun& run) {
    std::uint8_t flags = 0;
    // A failed query returns 0 whatever the call may have put into flags.
    if (metaReadCapabilityFlags(run.h, kRecordTimeoutMs, &flags) != 0) return 0;
    return flags;
}

}  // namespace meta
