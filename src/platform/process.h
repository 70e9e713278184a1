#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/desktop_opener.h"

namespace platform {

// Ends the process at once with this code, output flushed: threads still running are not
// waited for.
[[noreturn]] void endProcessNow(int exitCode);

// Starts a program with an argument vector (never through a shell), hidden,
// without waiting. False when it could not be started.
bool startDetached(const QString& program, const QStringList& arguments,
                   const QString& workingFolder = {});

// Replaces the running process with a program, without arguments, in the same
// environment; descriptors opened close-on-exec (the single-instance lock)
// are let go. Returns only when it could not: false.
bool replaceProcess(const QString& program);

// Starts a program and waits for it; its exit code, or nothing when it could
// not be started or did not exit normally.
std::optional<int> startAndWait(const QString& program, const QStringList& arguments,
                                const QString& workingFolder = {});

// How a program run without a terminal ended, and what it wrote on standard output.
struct ProgramRun {
    int exitCode = 0;
    QByteArray output;
};

// Starts a program without a terminal: standard input at its end and a session of its own,
// so that a question it asks (replace a file? a password?) fails at once instead of waiting
// for an answer nobody gives. The program is killed when the calling thread ends, however the
// tool ends. Collects its standard output and waits for it; nothing when it could not be
// started or did not exit normally.
std::optional<ProgramRun> runWithoutTerminal(const QString& program, const QStringList& arguments,
                                             const QString& workingFolder = {});

// How the tool starts other programs and opens documents; tests and the
// autopilot replace any of them to observe it.
struct ProcessLauncher {
    std::function<bool(const QString& program, const QStringList& arguments,
                       const QString& workingFolder)>
        startDetached = platform::startDetached;
    std::function<std::optional<int>(const QString& program, const QStringList& arguments,
                                     const QString& workingFolder)>
        startAndWait = platform::startAndWait;
    std::function<bool(const QString& path)> openDocument = platform::openWithDefaultApplication;
};

// A helper program: beside the running executable first, else on PATH.
QString findProgram(const QString& name);

}  // namespace platform
