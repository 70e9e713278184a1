#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// Why 7z must not unpack this archive, or nothing when it may. 7z lists it first; it is
// refused when it cannot be listed, or when an entry has an absolute name or a ".." component,
// is a link or a special file, or bears the name of an earlier entry. 7z itself would quietly
// re-root such names or let the later entry win and still report success, so the unpacked
// folder would not hold what the archive seemed to.
std::optional<QString> archiveProblem(const QString& archive);

// Runs 7z (beside the program first, else on PATH) with this argument vector, for example
// x, the archive and -o with the target folder, without a terminal, and waits for it. Its
// exit code, or nothing when 7z could not be run.
std::optional<int> extractArchive(const QStringList& arguments, const QString& workingFolder = {});

}  // namespace platform
