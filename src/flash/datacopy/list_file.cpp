#include "list_file.h"

#include <QFile>
#include <QRegularExpression>

#include "platform/program_folder.h"
#include "platform/text_codec.h"

namespace flash {

QString listFilePath(const QString& programFolder) {
    return programFolder + platform::kPackageFolderName + QStringLiteral("/config/piclist.cfg");
}

std::optional<QStringList> readListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QString text = platform::decodeOutsideText(file.readAll());
    // Editors on the PC may start a UTF-8 file with a byte order mark; it does
    // not belong to the first line.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace flash
