#pragma once

#include <QProcess>
#include <QStringList>
#include <optional>

#include "support/temp_folder.h"

// The real kestrup from the build's program folder, run offscreen with its own
// program folder and runtime folder, driven by its autopilot. Its report lines
// are collected as they come.
class KestrupRun {
  public:
    KestrupRun();
    ~KestrupRun();

    QProcessEnvironment& environment() { return environment_; }
    const TempFolder& home() const { return home_; }

    void start(const QString& workingFolder = {});
    // Waits until the autopilot has reported line; false after the time limit.
    bool waitForLine(const QString& line, int timeoutMs = 20000);
    // Ends the program if it still runs; its exit code, or nothing when it had to be killed.
    std::optional<int> finish(int timeoutMs = 10000);

    qint64 processId() const { return process_.processId(); }
    const QStringList& lines() const { return lines_; }

  private:
    void readLines();

    TempFolder home_;
    TempFolder runtime_;
    QProcessEnvironment environment_;
    QProcess process_;
    QByteArray pending_;
    QStringList lines_;
};
