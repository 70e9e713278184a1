#include "backup.h"

#include "meta/backup_digest.h"
#include "meta/bt_address.h"
#include "meta/calibration_files.h"
#include "meta/calibration_run.h"
#include "meta/detailed_backup.h"
#include "meta/failure_record.h"
#include "meta/folder_backup.h"
#include "meta/saved_items.h"
#include "platform/file_ops.h"
#include "platform/private_files.h"
#include "platform/program_folder.h"
#include "platform/whole_file.h"

namespace meta {
namespace {

bool applicationLayerOpen(ChipStatus status) {
    return status == 0 || status == kAppAlreadyOpen || status == kAppOpenedOtherVersion;
}

// The record that lets the phone worker offer a repair if the upgrade stops
// between here and a good restore. Its digest covers the folder only when
// this backup saved it: an earlier upgrade's folder beside this upgrade's
// items would restore a mix of two backups.
platform::Status writeFailureRecordFor(const CalibrationRun& run, platform::WholeWrites& writes,
                                       const QString& path, const BackupOutcome& outcome,
                                       const QString& phoneType, const QString& version) {
    const auto folder = backupFolderPath(run.programFolder, run.phone);
    FailureRecord record;
    record.phoneType = phoneType;
    record.version = version;
    record.imei1 = imeiText(run.phone.imei1);
    record.imei2 = imeiText(run.phone.imei2);
    record.backupDigest =
        backupDigest(outcome.folderSaved && folder ? platform::preparedPathFor(*folder) : QString(),
                     outcome.anySaved() ? savedItemsText(run.phone) : QByteArray());
    record.flashStarted = false;
    return writeFailureRecord(writes, path, record);
}

// Without either a repair could not bring the phone back, so both are part of
// the backup. The failure record goes in place last: what it offers to repair
// from is then there.
platform::Status writeRecords(const CalibrationRun& run, platform::WholeWrites& writes,
                              const BackupOutcome& outcome, const QString& phoneType,
                              const QString& version) {
    const auto path = failureRecordPath(run.programFolder, run.phone);
    if (!path)
        return platform::Failure(QStringLiteral("name"), QStringLiteral("the failure record"),
                                 QStringLiteral("the phone has no IMEI"));
    platform::makePrivateFolder(calDataFolder(run.programFolder));
    if (outcome.anySaved())
        if (const platform::Status kept = keepSavedItems(run.programFolder, run.phone, writes);
            !kept)
            return kept;
    return writeFailureRecordFor(run, writes, *path, outcome, phoneType, version);
}

// All or nothing: after a failed write every earlier record stays, and they
// still name a whole backup.
platform::Status saveRecords(const CalibrationRun& run, platform::WholeWrites& writes,
                             const BackupOutcome& outcome, const QString& phoneType,
                             const QString& version) {
    if (run.writeFailure) return *run.writeFailure;
    if (const platform::Status written = writeRecords(run, writes, outcome, phoneType, version);
        !written)
        return written;
    return writes.putInPlace();
}

// A phone flashed by an upgrade whose restore never finished has its only
// copy of its data in that upgrade's records; a new backup must not replace it.
bool keptForAnOpenUpgrade(const CalibrationRun& run) {
    const auto path = failureRecordPath(run.programFolder, run.phone);
    const auto record = path ? readFailureRecord(*path) : std::nullopt;
    return record && record->restoreUnfinished();
}

}  // namespace

bool BackupOutcome::anySaved() const { return folderSaved || detailedSaved; }

bool BackupOutcome::complete() const { return anySaved() && !writeFailed() && !openUpgrade; }

bool adoptEarlierBackup(PhoneRecord& phone) {
    const QString home = platform::programFolder();
    const auto path = failureRecordPath(home, phone);
    const auto record = path ? readFailureRecord(*path) : std::nullopt;
    phone.folderBackupSaved = record && backupIsWhole(home, *record);
    phone.detailedBackupSaved = false;
    phone.rangeTableSaved = false;
    if (phone.folderBackupSaved) takeSavedItems(home, phone);
    return phone.folderBackupSaved;
}

BackupOutcome Backup(const MetaLink& link, PhoneRecord& phone, std::uint32_t slot,
                     const QString& databaseFile, const QString& phoneType,
                     const QString& version) {
    phone.metaHandle = link.metaHandle.handle();
    phone.folderBackupSaved = false;
    phone.detailedBackupSaved = false;
    phone.rangeTableSaved = false;
    phone.ownBtAddress.reset();
    if (databaseFile.isEmpty()) return {};
    if (!applicationLayerOpen(appOpen(phone.metaHandle, databaseFile.toUtf8().constData())))
        return {};
    phone.lastResult = 0;

    CalibrationRun run{phone, phone.metaHandle, link.clock, platform::programFolder(), slot};
    // Made private before the first write into it: the library's files inherit nothing.
    platform::makePrivateFolder(calDataFolder(run.programFolder));
    BackupOutcome outcome;
    platform::WholeWrites writes;
    outcome.detailedSaved = detailedBackup(run, writes);
    outcome.folderSaved = folderBackup(run, writes);
    if (outcome.anySaved()) phone.ownBtAddress = readOwnBtAddress(run);
    outcome.openUpgrade = keptForAnOpenUpgrade(run);
    if (outcome.openUpgrade) return outcome;
    if (const platform::Status saved = saveRecords(run, writes, outcome, phoneType, version);
        !saved)
        outcome.writeFailure = saved.failure();
    // What the library wrote and every file renamed in came with the system's usual mode.
    platform::keepPrivate(calDataFolder(run.programFolder));
    phone.detailedBackupSaved = outcome.detailedSaved;
    phone.folderBackupSaved = outcome.folderSaved;
    if (outcome.folderSaved) run.wait(1);
    return outcome;
}

}  // namespace meta
