/*
 * Starts the built kestrup with its own program folder and runtime folder, offscreen and in
 * autopilot mode, and collects its standard output as lines. waitForLine reads until a line
 * appears, the time runs out or the process ends. finish asks the process to stop, kills it if it
 * lingers, and reports an exit code only for a normal exit. The destructor calls finish, so no run
 * outlives its object.
 */
#include "kestrup_run.h"

#include <QElapsedTimer>
#include <QFile>

#include "support/build_tree.h"

KestrupRun::KestrupRun() : environment_(QProcessEnvironment::systemEnvironment()) {
    // XDG_RUNTIME_DIR is expected to be owner-only (0700), so the folder is given exactly the
    // owner bits.
    QFile::setPermissions(runtime_.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment_.insert("KESTRUP_HOME", home_.path());
    environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    environment_.insert("KESTRUP_AUTOPILOT", "1");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

KestrupRun::~KestrupRun() { finish(2000); }

void KestrupRun::start(const QString& workingFolder) {
    process_.setProcessEnvironment(environment_);
    // With no folder given, the runtime folder is the working folder.
    process_.setWorkingDirectory(workingFolder.isEmpty() ? runtime_.path() : workingFolder);
    process_.start(build_tree::programsFolder() + QStringLiteral("kestrup"), {});
    process_.waitForStarted();
}

void KestrupRun::readLines() {
    pending_ += process_.readAllStandardOutput();
    qsizetype end;
    // Only complete lines move into lines_; a trailing fragment waits in pending_ until its
    // newline arrives.
    while ((end = pending_.indexOf('\n')) >= 0) {
        lines_.append(QString::fromUtf8(pending_.left(end)));
        pending_.remove(0, end + 1);
    }
}

bool KestrupRun::waitForLine(const QString& line, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    readLines();
    while (!lines_.contains(line) && timer.elapsed() < timeoutMs &&
           process_.state() == QProcess::Running) {
        process_.waitForReadyRead(100);
        readLines();
    }
    // A final read catches output that arrived as the loop stopped.
    readLines();
    return lines_.contains(line);
}

std::optional<int> KestrupRun::finish(int timeoutMs) {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(timeoutMs)) {
            process_.kill();
            process_.waitForFinished(timeoutMs);
            readLines();
            // A killed process yields no exit code.
            return std::nullopt;
        }
    }
    readLines();
    if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process_.exitCode();
}
