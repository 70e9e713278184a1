#pragma once

#include <QString>

namespace shell {

// The folder on the user's desktop that the after-sales service asks for.
inline const QString kFailureInfoFolderName = QStringLiteral("ZEL手机升级失败信息");

// Copies everything in CalData of the program folder into
// <desktop>/ZEL手机升级失败信息, creating it and overwriting files of the same
// name. True when the folder exists and every entry was copied (an empty
// CalData copies nothing and succeeds); false when CalData is missing or
// anything could not be written.
bool backupFailureInfo(const QString& desktopFolder);

}  // namespace shell
