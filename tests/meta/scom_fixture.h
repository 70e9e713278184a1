#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "meta/scom.h"
#include "shell/session.h"
#include "support/event_wait.h"
#include "support/temp_folder.h"
#include "virtual_phone.h"

// The phone check page as the worker reaches it: writes what arrives into
// the shared log, in order.
class CheckPageProbe : public QObject {
  public:
    explicit CheckPageProbe(QStringList& log) : log_(log) {}

    QStringList identities;

  protected:
    void customEvent(QEvent* event) override;

  private:
    QStringList& log_;
};

// A phone worker on a fresh session in a fresh program folder, with a bus of
// its own. Questions are answered as told; process starts and the end of the
// process are recorded, not performed. The log holds, in order, "timers off"
// (the check timers disabled, on the main thread), "ask: <text>" and
// "identity: <text>".
class ScomTest : public ::testing::Test {
  protected:
    ScomTest();
    void makeSession();
    ~ScomTest() override;

    meta::Scom* launch();
    // The tool started again on the same program folder: a fresh session
    // with the same seams, the first one's worker ended.
    void startAgain();
    // True once the worker has ended and freed itself.
    bool waitUntilFreed(int timeoutMs = 10000);
    void stopWorker();
    QString home(const QString& relative = {}) const { return home_.file(relative); }

    struct Start {
        QString program;
        QStringList arguments;
        QString workingFolder;
    };

    TempFolder home_;
    VirtualBus bus_;
    std::unique_ptr<shell::Session> session_;
    QStringList log_;
    CheckPageProbe page_{log_};
    bool answerOk_ = true;
    std::vector<Start> starts_;
    std::optional<int> exitCode_;
    QPointer<meta::Scom> worker_;
};
