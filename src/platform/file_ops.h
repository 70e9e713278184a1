#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Silent folder operations: no confirmation, no progress, nothing reported
// beyond the result. A missing source or an existing target is not an error
// where the tool has nothing to do about it.

// Deletes a file or a folder with everything in it; true when nothing is left.
bool deleteTree(const QString& path);

// Creates a folder and its parents; true when the folder exists afterwards.
bool createFolder(const QString& path);

// Copies a file or folder tree to target, overwriting files that exist there.
bool copyTree(const QString& source, const QString& target);

// Moves the contents of a folder into target, replacing files of the same name.
bool moveContents(const QString& sourceFolder, const QString& targetFolder);

// Name of the first entry of folder whose name begins with prefix, compared
// case-insensitively, in case-insensitive name order; empty when none.
QString firstEntryWithPrefix(const QString& folder, const QString& prefix);

// A plain file or folder name, never a path: no separators, no "." or "..".
bool isPlainName(const QString& name);

// A name that starts at a root, as any system writes one: "/", "\" or a drive ("C:").
bool isAbsoluteName(const QString& name);

// Every file below folder, hidden ones too, as paths relative to it, in name order.
QStringList filesBelow(const QString& folder);

// The parts of a name split at either separator, empty and "." parts left out.
QStringList nameComponents(const QString& name);

}  // namespace platform
