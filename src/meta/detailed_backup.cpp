/*
 * Reads each calibration item of the phone into the phone record and has the library save them
 * into the APC file and the record file, then reads the WLAN items. readAndSave runs the stages in
 * a fixed order; each stage goes through run.step or checks run.ok, so the first non-zero status
 * in the phone record skips what follows. PhoneTraits carries what the reads learn (chip id, table
 * format, capability flags, variant) to the saves. Both files are made through a local WholeWrites
 * that joins the caller's only when the whole sequence succeeds.
 */
#include "detailed_backup.h"

#include "meta/apc_tables.h"
#include "meta/calibration_files.h"
#include "meta/call_timeouts.h"
#include "meta/nvram_records.h"
#include "meta/phone_identity.h"
#include "meta/range_table.h"
#include "meta/tx_config.h"
#include "platform/whole_file.h"

namespace meta {
namespace {

constexpr std::uint32_t kApcProbeTimeoutMs = 4000;
constexpr std::uint32_t kBarcodeTimeoutMs = 20000;

// What the backup learns about the phone on the way and needs again later.
struct PhoneTraits {
    std::uint32_t chipId = 0;
    bool newerApc = false;
    std::uint8_t capabilityFlags = 0;
    TxVariant variant = TxVariant::V3;
};

std::uint32_t readChipId(const CalibrationRun& run) {
    std::uint32_t chipId = 0;
    // The call's status is not kept: a failed read leaves the id at 0 and the run's status
    // untouched.
    appReadChipId(run.h, kQuickTimeoutMs, &chipId);
    return chipId;
}

void readCalibrationItems(CalibrationRun& run, PhoneTraits& traits) {
    PhoneRecord& p = run.phone;
    run.step([&] { return appReadCalBlock(run.h, kRecordTimeoutMs, &p.calBlock); });
    run.step([&] { return appReadCalPair(run.h, kRecordTimeoutMs, &p.calPair); });
    run.step([&] { return appReadCalValue(run.h, kRecordTimeoutMs, &p.calValue); });
    run.step([&] { return appReadProbeValue(run.h, kRecordTimeoutMs, &p.probeValue); });
    if (!run.ok()) return;
    traits.chipId = readChipId(run);
    // The chip id is passed to readTxConfig and kept for the save, where it picks the wide or the
    // narrow form; readTxConfig's status replaces the run's.
    p.lastResult = readTxConfig(run, traits.chipId);
}

// Once the items are read, a failed save is a failed write.
void noteFailedSave(CalibrationRun& run, const platform::WholeWrites& files, const char* path) {
    if (!run.ok())
        run.failedToWrite(QStringLiteral("the detailed backup"), QString::fromUtf8(path),
                          files.prepared());
}

// A probe that fails twice means the older table format, as the restore takes
// it; stopping there would leave such phones without a detailed backup.
void readAndSaveApcTables(CalibrationRun& run, PhoneTraits& traits, platform::WholeWrites& files) {
    traits.newerApc = probeApcFormat(run, kApcProbeTimeoutMs, kApcProbeTimeoutMs) == 0;
    // Without this reset the probe's status would stop the table reads.
    run.phone.lastResult = 0;
    readApcTables(run, traits.newerApc);
    if (!run.ok()) return;
    const QByteArray apcFile =
        files.preparedFile(apcFilePath(run.programFolder, run.phone)).toUtf8();
    saveApcTables(run, traits.newerApc, apcFile.constData());
    noteFailedSave(run, files, apcFile.constData());
}

// A table beyond its limits is refused: it would be written back as it is.
void readRangeTable(CalibrationRun& run) {
    PhoneRecord& p = run.phone;
    if (!run.step(
            [&] { return appReadRangeTable(run.h, kRecordTimeoutMs, p.chipType, &p.rangeTable); }))
        return;
    p.rangeTableSaved = rangeTableWithinLimits(p.rangeTable);
    // kStepRefused stops readAndSave before the identity is read.
    if (!p.rangeTableSaved) p.lastResult = kStepRefused;
}

void readVariantAndBands(CalibrationRun& run, PhoneTraits& traits) {
    PhoneRecord& p = run.phone;
    traits.capabilityFlags = readCapabilityFlags(run);
    // The status of the flag read is dropped; a phone without the variant flag then reads no
    // variant and no bands.
    p.lastResult = 0;
    if (!hasTxVariant(traits.capabilityFlags)) return;
    traits.variant = txVariant(run);
    p.lastResult = readTxVariant(run, traits.variant) == 0 ? 0 : kStepRefused;
    // A failed band read sets kStepRefused and ends the loop at its next check.
    for (std::int32_t band = 0; band < kBands && run.ok(); ++band)
        if (appReadBandBlock(run.h, band, kRecordTimeoutMs,
                             &p.bandBlock[static_cast<std::size_t>(band)]) != 0)
            p.lastResult = kStepRefused;
}

void saveVariantAndBands(CalibrationRun& run, const PhoneTraits& traits, const char* path) {
    PhoneRecord& p = run.phone;
    run.step([&] { return saveTxVariant(run, traits.variant, path); });
    // The loop goes on after a failure, but run.step skips each later save.
    for (std::int32_t band = 0; band < kBands; ++band)
        run.step([&] {
            return appSaveBandBlock(run.h, band, path,
                                    &p.bandBlock[static_cast<std::size_t>(band)]);
        });
}

void saveRecordFile(CalibrationRun& run, const PhoneTraits& traits, platform::WholeWrites& files) {
    if (!run.ok()) return;
    const auto recordFile = recordFilePath(run.programFolder, run.phone);
    if (!recordFile) {
        // With no usable IMEI there is no record file name, so the step is refused.
        run.phone.lastResult = kStepRefused;
        return;
    }
    const QByteArray pathBytes = files.preparedFile(*recordFile).toUtf8();
    const char* path = pathBytes.constData();
    PhoneRecord& p = run.phone;
    run.step([&] { return appSaveCalBlock(run.h, path, &p.calBlock); });
    run.step([&] { return appSaveCalPair(run.h, path, &p.calPair); });
    run.step([&] { return appSaveCalValue(run.h, path, &p.calValue); });
    run.step([&] {
        return usesWideTxConfig(traits.chipId)
                   ? appSaveTxConfigWide(run.h, path, &p.txConfigWide)
                   : appSaveTxConfigNarrow(run.h, path, &p.txConfigNarrow);
    });
    saveApcTables(run, traits.newerApc, path);
    run.step([&] { return appSaveRangeTable(run.h, path, p.chipType, &p.rangeTable); });
    run.step([&] { return appSaveImei(run.h, path, &p.imei1); });
    run.step([&] { return appSaveBarcode(run.h, path, &p.barcode); });
    // Saved only where readVariantAndBands read them.
    if (hasTxVariant(traits.capabilityFlags)) saveVariantAndBands(run, traits, path);
    noteFailedSave(run, files, path);
}

// The WLAN items are read whatever happened before, but their success does
// not hide an earlier failure.
void readWlan(CalibrationRun& run) {
    const ChipStatus status = readWlanItems(run);
    if (run.ok()) run.phone.lastResult = status;
}

void readAndSave(CalibrationRun& run, platform::WholeWrites& files) {
    PhoneTraits traits;
    readCalibrationItems(run, traits);
    if (!run.ok()) return;
    readAndSaveApcTables(run, traits, files);
    if (!run.ok()) return;
    readRangeTable(run);
    if (!run.ok()) return;
    readIdentity(run, kBarcodeTimeoutMs);
    if (!run.ok()) return;
    run.step([&] { return readCustomItem(run); });
    if (!run.ok()) return;

    // From here no check separates the stages: saveRecordFile returns on a failed read, and
    // readWlan runs regardless.
    readVariantAndBands(run, traits);
    saveRecordFile(run, traits, files);
    readWlan(run);
}

}  // namespace

bool detailedBackup(CalibrationRun& run, platform::WholeWrites& writes) {
    // A path that stops half way leaves nothing to put in place.
    platform::WholeWrites files;
    readAndSave(run, files);
    // A WLAN failure also makes the backup false, which leaves both files out of writes.
    if (!run.ok()) return false;
    writes.adopt(files);
    return true;
}

}  // namespace meta
