#pragma once

#include <QString>

namespace selfupdate {

// Puts the files of an unpacked tool update in place in the target folder as
// one step that either completes or is undone, also through a power cut. Each
// new file is first copied beside its place (.update-new/) and synced, a
// journal names every file, each file it replaces gets a second name
// (.update-old/), and each new one is renamed over its place, which is never
// empty. A failure puts every kept file back. False when the update is not in
// place; the target then holds exactly what it held before.
bool installUpdate(const QString& unpackedFolder, const QString& targetFolder);

// Undoes an install that a kill or a power cut stopped half way, as found by
// its journal: every kept file goes back and every new one goes. Safe to run
// again after a kill or a cut during the undo. True when there was such an install.
bool undoInterruptedInstall(const QString& targetFolder);

}  // namespace selfupdate
