/*
 * Restores a phone from its backup folder. The library loads the folder through whichever load
 * call the operation query picks, and the restore is finished. Then the IMEIs, the Bluetooth
 * address and the custom item are written from the phone record, with the barcode, the first IMEI
 * and the range table read back between those writes. A false from any stage ends the restore with
 * false, and run.done marks each stage that finished. The phone record must still hold what the
 * backup read, because the IMEI and custom-item writes take their values from it.
 */
#include "folder_restore.h"

#include "meta/bt_address.h"
#include "meta/calibration_files.h"
#include "meta/call_timeouts.h"
#include "meta/folder_backup.h"
#include "meta/imei_restore.h"
#include "meta/nvram_records.h"
#include "meta/range_table.h"

namespace meta {
namespace {

// Chooses the load call from the same query that folderBackup uses to choose its save call. When
// the answer is neither 0 nor kOperationUnsupported, that nonzero answer is itself returned, so
// run.step treats it as the failure. For example, an answer of 0 takes the load with the IMEIs,
// and kOperationUnsupported takes the legacy load.
ChipStatus loadFolder(CalibrationRun& run, const FolderRecord& record) {
    const ChipStatus query = metaQueryOperation(run.h, kQueryTimeoutMs, kImeiLocationOperation);
    std::int32_t loaded = 0;
    switch (folderCalls(query)) {
        case FolderCalls::WithImeis:
            return metaLoadFolderBackup(run.h, &record, &loaded);
        case FolderCalls::Legacy:
            return metaLoadFolderBackupLegacy(run.h, &record, &loaded);
        case FolderCalls::None:
            break;
    }
    return query;
}

// The barcode and the first IMEI are read back from the phone, and its range
// table must be within its limits and, when the backup read it, the one saved.
bool readBackAndCompare(CalibrationRun& run) {
    PhoneRecord& p = run.phone;
    run.step([&] { return appReadBarcode(run.h, kRecordTimeoutMs, &p.barcode); });
    // The last byte is forced to 0 so the barcode ends as a C string whatever the library left
    // there; the same is done for the IMEI below.
    p.barcode.back() = 0;
    run.step([&] { return appReadImei(run.h, kRecordTimeoutMs, &p.imei1); });
    p.imei1.back() = 0;
    RangeTable onPhone{};
    // Only this read can end the comparison early; the barcode and IMEI reads above do not stop
    // it.
    if (!run.step([&] { return appReadRangeTable(run.h, kRecordTimeoutMs, p.chipType, &onPhone); }))
        return false;
    return p.rangeTableSaved ? rangeTableRestored(onPhone, p.rangeTable)
                             : rangeTableWithinLimits(onPhone);
}

}  // namespace

bool folderRestore(CalibrationRun& run) {
    run.phone.lastResult = 0;
    const auto folder = backupFolderPath(run.programFolder, run.phone);
    if (!folder) return false;
    const QByteArray folderBytes = folder->toUtf8();
    const QByteArray iniBytes = backupIniPath(run.programFolder).toUtf8();
    const FolderRecord record{iniBytes.constData(), folderBytes.constData(), 0, run.slot};

    if (!run.step([&] { return loadFolder(run, record); })) return false;
    FolderFinishBuffer finish;
    if (!run.step([&] { return metaFinishFolderRestore(run.h, folderBytes.constData(), &finish); }))
        return false;
    run.done(QStringLiteral("folder"));
    run.wait(0.5);

    if (!restoreImeis(run)) return false;
    run.done(QStringLiteral("imeis"));
    if (!readBackAndCompare(run)) return false;
    restoreBtAddress(run);
    if (!run.ok()) return false;
    run.done(QStringLiteral("bluetooth"));
    if (!run.step([&] { return writeCustomItem(run); })) return false;
    run.done(QStringLiteral("custom"));
    run.wait(0.5);
    return true;
}

}  // namespace meta
