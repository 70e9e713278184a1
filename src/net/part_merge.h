#pragma once

#include <QString>
#include <QStringList>

namespace download {

// Writes the parts one after the other into target, replacing it. False when a
// part is missing or unreadable or the target cannot be written: the target is
// then not the file.
bool mergeParts(const QStringList& partFiles, const QString& target);

}  // namespace download
