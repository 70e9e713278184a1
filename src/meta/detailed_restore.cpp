/*
 * Writes the items kept in the phone record back into the phone, in this order: calibration, APC
 * tables and range table, IMEIs, barcode, Bluetooth address, custom item, variant and bands, WLAN.
 * Each named stage is reported through run.done only after it succeeds, and detailedRestore
 * returns false at the first stage that fails. The last two stages run with no check between them.
 */
#include "detailed_restore.h"

#include "meta/apc_tables.h"
#include "meta/bt_address.h"
#include "meta/calibration_files.h"
#include "meta/call_timeouts.h"
#include "meta/imei_restore.h"
#include "meta/nvram_records.h"
#include "meta/tx_config.h"

namespace meta {
namespace {

constexpr std::uint32_t kApcProbeFirstMs = 2000;
constexpr std::uint32_t kApcProbeSecondMs = 3000;

void writeCalibrationItems(CalibrationRun& run) {
    const PhoneRecord& p = run.phone;
    run.step([&] { return appWriteCalBlock(run.h, &p.calBlock, kRecordTimeoutMs); });
    run.step([&] { return appWriteCalPair(run.h, &p.calPair, kRecordTimeoutMs); });
    run.step([&] { return appWriteCalValue(run.h, &p.calValue, kRecordTimeoutMs); });
    std::uint32_t chipId = 0;
    // Unlike the backup, a failed chip-id read here stops the sequence; the id picks the wide or
    // the narrow form.
    run.step([&] { return appReadChipId(run.h, kRecordTimeoutMs, &chipId); });
    // The record keeps the signed form; the library takes the codes.
    run.step([&] {
        if (usesWideTxConfig(chipId)) {
            TxConfigWide config = p.txConfigWide;
            toLibraryTxCodes(config);
            return appWriteTxConfigWide(run.h, &config, kRecordTimeoutMs);
        }
        TxConfigNarrow config = p.txConfigNarrow;
        toLibraryTxCodes(config);
        return appWriteTxConfigNarrow(run.h, &config, kRecordTimeoutMs);
    });
    // 0.5 gives 250 ms on the session's clock.
    run.wait(0.5);
}

void writeVariantAndBands(CalibrationRun& run) {
    PhoneRecord& p = run.phone;
    const std::uint8_t flags = readCapabilityFlags(run);
    // As in the backup, the flag read's status is dropped; without the variant flag no variant and
    // no bands are written.
    p.lastResult = 0;
    if (!hasTxVariant(flags)) return;
    p.lastResult = writeTxVariant(run, txVariant(run)) == 0 ? 0 : kStepRefused;
    for (std::int32_t band = 0; band < kBands && run.ok(); ++band)
        if (appWriteBandBlock(run.h, band, &p.bandBlock[static_cast<std::size_t>(band)],
                              kRecordTimeoutMs) != 0)
            p.lastResult = kStepRefused;
}

// Written whatever happened before, without hiding an earlier failure.
void writeWlan(CalibrationRun& run) {
    const ChipStatus status = writeWlanItems(run);
    if (run.ok()) run.phone.lastResult = status;
}

}  // namespace

bool detailedRestore(CalibrationRun& run) {
    PhoneRecord& p = run.phone;
    writeCalibrationItems(run);
    if (!run.ok()) return false;
    run.done(QStringLiteral("calibration"));

    // The probe is given 2000 and 3000 ms; any non-zero status means the older table format.
    const bool newer = probeApcFormat(run, kApcProbeFirstMs, kApcProbeSecondMs) == 0;
    loadApcTables(run, newer, apcFilePath(run.programFolder, p).toUtf8().constData());
    if (!run.ok()) return false;
    writeApcTables(run, newer);
    // Another 250 ms pause before the range table is written.
    run.wait(0.5);
    run.step(
        [&] { return appWriteRangeTable(run.h, kRecordTimeoutMs, p.chipType, &p.rangeTable); });
    if (!run.ok()) return false;
    run.done(QStringLiteral("apc"));
    if (!restoreImeis(run)) return false;
    run.done(QStringLiteral("imeis"));
    if (!run.step([&] { return appWriteBarcode(run.h, &p.barcode, kRecordTimeoutMs); }))
        return false;
    run.done(QStringLiteral("barcode"));

    restoreBtAddress(run);
    if (!run.ok()) return false;
    run.done(QStringLiteral("bluetooth"));
    if (!run.step([&] { return writeCustomItem(run); })) return false;
    run.done(QStringLiteral("custom"));
    writeVariantAndBands(run);
    writeWlan(run);
    // True only when the variant, band and WLAN writes all left the status at 0.
    return run.ok();
}

}  // namespace meta
