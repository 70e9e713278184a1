#pragma once

#include <QString>

namespace selfupdate {

// Puts the files of an unpacked tool update in place in the target folder as
// one step that either completes or is undone. Each new file is first copied
// beside its place (.update-new/), a journal names every file, each file it
// replaces is kept aside (.update-old/), and each new one goes in by rename.
// A failure puts every kept file back. False when the update is not in place;
// the target then holds exactly what it held before.
bool installUpdate(const QString& unpackedFolder, const QString& targetFolder);

// Undoes an install that a kill stopped half way, as found by its journal:
// every kept file goes back and every new one goes. Safe to run again after a
// kill during the undo. True when there was such an install.
bool undoInterruptedInstall(const QString& targetFolder);

}  // namespace selfupdate
