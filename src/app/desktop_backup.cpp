#include "desktop_backup.h"

#include <QDir>

#include "platform/file_ops.h"
#include "platform/private_files.h"
#include "platform/program_folder.h"

namespace shell {

bool backupFailureInfo(const QString& desktopFolder) {
    const QDir calData(platform::programFolder() + QStringLiteral("CalData"));
    const QString target = QDir(desktopFolder).filePath(kFailureInfoFolderName);
    if (!platform::makePrivateFolder(target) || !calData.exists()) return false;
    bool copied = true;
    for (const QString& entry :
         calData.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        copied = platform::copyTree(calData.filePath(entry), target + QLatin1Char('/') + entry) &&
                 copied;
    // The copies take the modes of a CalData an earlier version wrote, and an earlier copy
    // may have left the folder open to all.
    platform::keepPrivate(target);
    return copied;
}

}  // namespace shell
