#include <QLoggingCategory>
#include <QStringList>

#include "meta/backup.h"
#include "meta/calibration_files.h"
#include "meta/calibration_run.h"
#include "meta/detailed_restore.h"
#include "meta/failure_record.h"
#include "meta/folder_restore.h"
#include "meta/reconnect.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"

Q_DECLARE_LOGGING_CATEGORY(lcCalibration)

namespace meta {
namespace {

// Where a restore path stopped and why, for the log.
QString stoppedText(const QString& path, const QString& lastStepDone, ChipStatus status) {
    const QString where = lastStepDone.isEmpty() ? QStringLiteral("before its first step")
                                                 : QStringLiteral("after ") + lastStepDone;
    return QStringLiteral("%1 stopped %2 with status %3").arg(path, where).arg(status);
}

// Only a path that saved in this upgrade is written back: the backup folder
// of an earlier upgrade or a half-read record would pass as the phone's own.
// Each path that stopped says so in failures.
bool restoreSaved(CalibrationRun& run, QString& lastStepDone, QStringList& failures) {
    if (run.phone.folderBackupSaved) {
        if (folderRestore(run)) return true;
        failures << stoppedText(QStringLiteral("folder path"), lastStepDone, run.phone.lastResult);
    }
    if (!run.phone.detailedBackupSaved) {
        failures << QStringLiteral("the detailed path saved nothing to write back");
        return false;
    }
    run.phone.lastResult = 0;
    lastStepDone.clear();
    if (detailedRestore(run)) return true;
    failures << stoppedText(QStringLiteral("detailed path"), lastStepDone, run.phone.lastResult);
    return false;
}

std::optional<FailureRecord> recordOf(const QString& programFolder, const PhoneRecord& phone) {
    const auto path = failureRecordPath(programFolder, phone);
    return path ? readFailureRecord(*path) : std::nullopt;
}

}  // namespace

platform::Status markFlashStarted(const PhoneRecord& phone) {
    const QString programFolder = platform::programFolder();
    std::optional<FailureRecord> record = recordOf(programFolder, phone);
    if (!record)
        return platform::Failure(QStringLiteral("read"), QStringLiteral("the failure record"),
                                 QStringLiteral("none of this phone in ") + programFolder +
                                     QStringLiteral("CalData"));
    record->flashStarted = true;
    record->restored.clear();
    return updateFailureRecord(*record).within(QStringLiteral("mark the flash started"));
}

bool Restore(const MetaLink& link, PhoneRecord& phone, std::uint32_t slot,
             const WaitNotice& notice) {
    phone.metaHandle = link.metaHandle.handle();
    if (!reconnect(link, phone, notice)) {
        qCWarning(lcCalibration) << "restore: the phone did not come back in META mode";
        return false;
    }
    CalibrationRun run{phone, phone.metaHandle, link.clock, platform::programFolder(), slot};
    std::optional<FailureRecord> record = recordOf(run.programFolder, phone);
    // A record that cannot be updated still offers the repair: it says the
    // restore has not finished.
    QString lastStepDone;
    run.stepDone = [&record, &lastStepDone](const QString& step) {
        lastStepDone = step;
        if (!record) return;
        record->restored << step;
        if (const platform::Status updated = updateFailureRecord(*record); !updated)
            qCWarning(lcCalibration).noquote()
                << updated.failure().within(QStringLiteral("restore: note ") + step).text();
    };
    QStringList failures;
    const bool restored = restoreSaved(run, lastStepDone, failures);
    if (restored && !failures.isEmpty())
        failures << QStringLiteral("the detailed path wrote the parameters back");
    if (!failures.isEmpty())
        qCWarning(lcCalibration).noquote() << "restore:" << failures.join(QStringLiteral("; "));
    if (!restored) return false;
    // Kept until now, so that an upgrade whose restore failed can be repaired.
    if (record) platform::deleteTree(record->path);
    return true;
}

}  // namespace meta
