#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// Starts a program with an argument vector (never through a shell), hidden,
// without waiting. False when it could not be started.
bool startDetached(const QString& program, const QStringList& arguments,
                   const QString& workingFolder = {});

// Starts a program and waits for it; its exit code, or nothing when it could
// not be started or did not exit normally.
std::optional<int> startAndWait(const QString& program, const QStringList& arguments,
                                const QString& workingFolder = {});

// A helper program: beside the running executable first, else on PATH.
QString findProgram(const QString& name);

}  // namespace platform
