#pragma once

#include <QString>
#include <QStringList>

namespace download {

// Writes the parts one after the other into a new file beside target and
// renames it over target. False when a part is missing or unreadable or the
// file cannot be written: target is then left as it was.
bool mergeParts(const QStringList& partFiles, const QString& target);

}  // namespace download
