#pragma once

#include <QString>

namespace platform {

// Folder of the running executable, ending with '/'. Stand-in libraries and
// helper programs are always found here.
QString executableFolder();

// Folder for data files, work folders and records, ending with '/':
// KESTRUP_HOME when set, else the executable's folder.
QString programFolder();

// The work folder of the firmware package, in the program folder: the download
// and what it unpacks to.
inline const QString kPackageFolderName = QStringLiteral("Temp");
// <program folder>Temp, without the ending '/'.
QString packageFolder();

// Makes the program folder the working folder, as the desktop shortcut does
// elsewhere, so relative names (Kestrup.log) land there; a relative KESTRUP_HOME
// is pinned to the absolute folder first. False when it cannot.
bool enterProgramFolder();

// The user's desktop folder, ending with '/'.
QString desktopFolder();

}  // namespace platform
