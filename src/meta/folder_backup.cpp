#include "folder_backup.h"

#include "meta/calibration_files.h"
#include "meta/call_timeouts.h"
#include "meta/nvram_records.h"
#include "meta/phone_identity.h"
#include "meta/tx_config.h"

namespace meta {
namespace {

bool readIdentityAndCustomItem(CalibrationRun& run) {
    readIdentity(run, kRecordTimeoutMs);
    run.step([&] { return readCustomItem(run); });
    return run.ok();
}

// The query tells which pair of folder calls the phone takes; a pair of
// neither kind leaves its answer as the run's status.
FolderCalls askFolderCalls(CalibrationRun& run) {
    const ChipStatus query = metaQueryOperation(run.h, kQueryTimeoutMs, kImeiLocationOperation);
    run.wait(0.5);
    const FolderCalls calls = folderCalls(query);
    if (calls == FolderCalls::None) run.phone.lastResult = query;
    return calls;
}

ChipStatus saveFolder(CalibrationRun& run, FolderCalls calls, const FolderRecord& record) {
    std::int32_t saved = 0;
    return calls == FolderCalls::WithImeis ? metaSaveFolderBackup(run.h, &record, &saved)
                                           : metaSaveFolderBackupLegacy(run.h, &record, &saved);
}

// The library saves the calibration into folder and finishes it. Once it
// has begun writing, a failed call is a failed write.
bool writeFolder(CalibrationRun& run, platform::WholeWrites& made, const QString& backup) {
    const QString folder = made.preparedFolder(backup);
    const QByteArray folderBytes = (folder + '/').toUtf8();
    const QByteArray iniBytes = backupIniPath(run.programFolder).toUtf8();
    const FolderRecord record{iniBytes.constData(), folderBytes.constData(), 0, run.slot};

    run.wait(0.5);
    metaAnnounceFolderBackup(run.h, folderBytes.constData());
    const FolderCalls calls = askFolderCalls(run);
    if (calls != FolderCalls::None) run.phone.lastResult = saveFolder(run, calls, record);
    run.wait(0.5);
    if (calls == FolderCalls::None) return false;
    FolderFinishBuffer finish;
    const bool written = run.ok() && run.step([&] {
        return metaFinishFolderBackup(run.h, folderBytes.constData(), &finish);
    });
    if (!written) run.failedToWrite(QStringLiteral("the folder backup"), folder, made.prepared());
    return written;
}

}  // namespace

FolderCalls folderCalls(ChipStatus operationQuery) {
    if (operationQuery == 0) return FolderCalls::WithImeis;
    if (operationQuery == kOperationUnsupported) return FolderCalls::Legacy;
    return FolderCalls::None;
}

bool folderBackup(CalibrationRun& run, platform::WholeWrites& writes) {
    // A path of its own: what the detailed backup left behind does not stop it.
    run.phone.lastResult = 0;
    std::uint32_t chipId = 0;
    appReadChipId(run.h, kQuickTimeoutMs, &chipId);
    run.phone.lastResult = readTxConfig(run, chipId);
    // Without the IMEIs, barcode and custom item in memory the restore would
    // write blanks over them, so a failed read here fails the backup.
    if (!run.ok() || !readIdentityAndCustomItem(run)) return false;

    const auto folder = backupFolderPath(run.programFolder, run.phone);
    if (!folder) return false;
    platform::WholeWrites made;
    if (!writeFolder(run, made, *folder)) return false;
    run.wait(0.5);
    writes.adopt(made);
    return true;
}

}  // namespace meta
