#include "part_merge.h"

#include <QFile>
#include <cstdio>

#include "platform/file_append.h"

namespace download {

bool mergeParts(const QStringList& partFiles, const QString& target) {
    if (partFiles.isEmpty() || !QFile::exists(partFiles.first())) return false;
    // Built beside the target and renamed over it, so that a crash or a failed
    // part never leaves a truncated file under the target's name.
    const QString merging = target + QStringLiteral(".merging");
    QFile out(merging);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    out.close();
    for (const QString& part : partFiles) {
        if (!platform::appendFileContents(part, merging)) {
            QFile::remove(merging);
            return false;
        }
    }
    if (std::rename(QFile::encodeName(merging).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        QFile::remove(merging);
        return false;
    }
    return true;
}

}  // namespace download
