#include "part_merge.h"

#include <QFile>

#include "platform/file_append.h"

namespace download {

bool mergeParts(const QStringList& partFiles, const QString& target) {
    if (partFiles.isEmpty() || !QFile::exists(partFiles.first())) return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    out.close();
    for (const QString& part : partFiles) {
        if (!platform::appendFileContents(part, target)) return false;
    }
    return true;
}

}  // namespace download
