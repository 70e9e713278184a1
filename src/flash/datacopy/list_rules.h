#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "flash/datacopy/copy_list.h"

namespace flash {

// Every pair of backslashes becomes one, again and again, so any run of them
// ends as a single one.
QString collapseBackslashes(QString text);

// A simple-copy line less its prefix: the first 12 bytes of the line in GBK,
// the length of "E:\系统文件" and a separator, whatever they hold.
QString dropSimplePrefix(const QString& line);

// The file on this machine for a path relative to a folder ending with '/',
// written with the phone's backslashes; nothing when it climbs out with "..".
std::optional<QString> pcFile(const QString& folder, const QString& relative);

// The copies of a simple list: each line is "<prefix><PC path>*<phone path>",
// the PC path relative to the program folder. Then the program's test.txt.
// Nothing when a line names a PC file outside the program folder.
std::optional<std::vector<CopyPaths>> simpleCopyPaths(const QStringList& lines,
                                                      const QString& programFolder);

// The copies of a full list: each line is one skipped character and a path
// relative to Temp/config/; "qq2010" files go to C:\store, a "store\" file to
// C:\, the rest to D:\. Then the program's test.txt. Nothing when a line names
// a PC file outside Temp/config/.
std::optional<std::vector<CopyPaths>> fullCopyPaths(const QStringList& lines,
                                                    const QString& programFolder);

}  // namespace flash
