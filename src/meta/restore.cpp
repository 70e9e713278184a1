#include "app/session.h"
#include "meta/backup.h"
#include "meta/calibration_files.h"
#include "meta/calibration_run.h"
#include "meta/detailed_restore.h"
#include "meta/folder_restore.h"
#include "meta/reconnect.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"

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

}  // namespace

bool Restore(shell::Session& session, int slot) {
    PhoneRecord* slotRecord = session.phones.record(static_cast<std::size_t>(slot));
    if (!slotRecord) return false;
    PhoneRecord& phone = *slotRecord;
    phone.metaHandle = session.metaHandle.handle();
    if (!reconnect(session)) return false;
    CalibrationRun run{phone, phone.metaHandle, session.clock, platform::programFolder(),
                       static_cast<std::uint32_t>(slot)};
    if (!restoreSaved(run)) return false;
    // Kept until now, so that an upgrade whose restore failed can be repaired.
    if (const auto record = failureRecordPath(run.programFolder, phone))
        platform::deleteTree(*record);
    return true;
}

}  // namespace meta
