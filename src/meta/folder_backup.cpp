#include "folder_backup.h"

#include "meta/calibration_files.h"
#include "meta/nvram_items.h"
#include "meta/tx_config.h"
#include "platform/file_ops.h"

namespace meta {
namespace {

constexpr std::uint32_t kChipIdTimeoutMs = 2000;
constexpr std::uint32_t kReadTimeoutMs = 8000;
constexpr std::uint32_t kQueryTimeoutMs = 5000;

bool readIdentityAndCustomItem(CalibrationRun& run) {
    PhoneRecord& p = run.phone;
    p.imei2.fill(0);
    if (appReadSecondImei(run.h, kChipIdTimeoutMs, 2, &p.imei2) != 0) p.imei2.fill(0);
    p.imei2.back() = 0;
    run.step([&] { return appReadImei(run.h, kReadTimeoutMs, &p.imei1); });
    p.imei1.back() = 0;
    run.step([&] { return appReadBarcode(run.h, kReadTimeoutMs, &p.barcode); });
    p.barcode.back() = 0;
    run.step([&] { return readCustomItem(run); });
    return run.ok();
}

ChipStatus saveFolder(CalibrationRun& run, const FolderRecord& record) {
    const ChipStatus query = metaQueryOperation(run.h, kQueryTimeoutMs, kImeiLocationOperation);
    run.wait(0.5);
    std::int32_t saved = 0;
    switch (folderCalls(query)) {
        case FolderCalls::WithImeis:
            return metaSaveFolderBackup(run.h, &record, &saved);
        case FolderCalls::Legacy:
            return metaSaveFolderBackupLegacy(run.h, &record, &saved);
        case FolderCalls::None:
            break;
    }
    return query;
}

}  // namespace

FolderCalls folderCalls(ChipStatus operationQuery) {
    if (operationQuery == 0) return FolderCalls::WithImeis;
    if (operationQuery == kOperationUnsupported) return FolderCalls::Legacy;
    return FolderCalls::None;
}

bool folderBackup(CalibrationRun& run) {
    // A path of its own: what the detailed backup left behind does not stop it.
    run.phone.lastResult = 0;
    std::uint32_t chipId = 0;
    appReadChipId(run.h, kChipIdTimeoutMs, &chipId);
    run.phone.lastResult = readTxConfig(run, chipId);
    // Without the IMEIs, barcode and custom item in memory the restore would
    // write blanks over them, so a failed read here fails the backup.
    if (!run.ok() || !readIdentityAndCustomItem(run)) return false;

    const auto folder = backupFolderPath(run.programFolder, run.phone);
    if (!folder) return false;
    const QByteArray folderBytes = folder->toUtf8();
    const QByteArray iniBytes = backupIniPath(run.programFolder).toUtf8();
    const FolderRecord record{iniBytes.constData(), folderBytes.constData(), 0, run.slot};

    run.wait(0.5);
    platform::createFolder(*folder);
    metaAnnounceFolderBackup(run.h, folderBytes.constData());
    run.phone.lastResult = saveFolder(run, record);
    run.wait(0.5);
    if (!run.ok()) return false;
    FolderFinishBuffer finish;
    if (!run.step([&] { return metaFinishFolderBackup(run.h, folderBytes.constData(), &finish); }))
        return false;
    run.wait(0.5);
    return true;
}

}  // namespace meta
