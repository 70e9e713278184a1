#include "meta/backup.h"
#include "meta/calibration_files.h"
#include "meta/calibration_run.h"
#include "meta/detailed_restore.h"
#include "meta/failure_record.h"
#include "meta/folder_restore.h"
#include "meta/reconnect.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"
#include "shell/session.h"

namespace meta {
namespace {

// Only a path that saved in this upgrade is written back: the backup folder
// of an earlier upgrade or a half-read record would pass as the phone's own.
bool restoreSaved(CalibrationRun& run) {
    if (run.phone.folderBackupSaved && folderRestore(run)) return true;
    if (!run.phone.detailedBackupSaved) return false;
    run.phone.lastResult = 0;
    return detailedRestore(run);
}

std::optional<FailureRecord> recordOf(const QString& programFolder, const PhoneRecord& phone) {
    const auto path = failureRecordPath(programFolder, phone);
    return path ? readFailureRecord(*path) : std::nullopt;
}

}  // namespace

bool markFlashStarted(shell::Session& session, int slot) {
    const PhoneRecord* phone = session.phones.record(static_cast<std::size_t>(slot));
    if (!phone) return false;
    std::optional<FailureRecord> record = recordOf(platform::programFolder(), *phone);
    if (!record) return false;
    record->flashStarted = true;
    record->restored.clear();
    return updateFailureRecord(*record);
}

bool Restore(shell::Session& session, int slot, const WaitNotice& notice) {
    PhoneRecord* slotRecord = session.phones.record(static_cast<std::size_t>(slot));
    if (!slotRecord) return false;
    PhoneRecord& phone = *slotRecord;
    phone.metaHandle = session.metaHandle.handle();
    if (!reconnect(session, notice)) return false;
    CalibrationRun run{phone, phone.metaHandle, session.clock, platform::programFolder(),
                       static_cast<std::uint32_t>(slot)};
    std::optional<FailureRecord> record = recordOf(run.programFolder, phone);
    // A record that cannot be updated still offers the repair: it says the
    // restore has not finished.
    run.stepDone = [&record](const QString& step) {
        if (!record) return;
        record->restored << step;
        updateFailureRecord(*record);
    };
    if (!restoreSaved(run)) return false;
    // Kept until now, so that an upgrade whose restore failed can be repaired.
    if (record) platform::deleteTree(record->path);
    return true;
}

}  // namespace meta
