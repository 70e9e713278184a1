#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace flash {

// Temp/config/piclist.cfg of the program folder.
QString listFilePath(const QString& programFolder);

// The lines of the list file, decoded as UTF-8 or GBK; a line break ends a
// line (CR LF, LF or CR), so a final break adds no empty line. Nothing when
// the file cannot be read.
std::optional<QStringList> readListFile(const QString& path);

}  // namespace flash
