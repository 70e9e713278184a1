#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "app/event_loop_lag.h"
#include "shell/imagemee.h"

namespace shell {

class Session;
class WizardPage;

struct AutopilotOptions {
    // Question boxes whose text contains this are answered Cancel; empty: none.
    QString cancelText;
    // Where the screenshots go; empty: none are taken.
    QString shotsFolder;
    // The firmware version to choose where a page offers several; empty: the first.
    QString version;
    // Once a page shows a text containing this, the page is closed as the system closes a
    // window (once per run); empty: never.
    QString closeAtText = {};
    // A button pressed once, when it shows on an idle page, before the page's forward
    // button (the release notes button, say); empty: none.
    QString pressFirst = {};
    // How long a page's texts must stay unchanged before its forward button
    // is pressed: a person's reading time. The upgrade benchmark sets 0 to
    // time the tool alone.
    qint64 settleMs = 600;

    // KESTRUP_AUTOPILOT=1 turns it on; KESTRUP_AUTOPILOT_CANCEL,
    // KESTRUP_AUTOPILOT_SHOTS, KESTRUP_AUTOPILOT_VERSION, KESTRUP_AUTOPILOT_CLOSE_AT and
    // KESTRUP_AUTOPILOT_SETTLE_MS and KESTRUP_AUTOPILOT_PRESS fill the options.
    // Nothing when it is off.
    static std::optional<AutopilotOptions> fromEnvironment();
};

// One line of the autopilot's report.
using AutopilotOutput = std::function<void(const QString& line)>;

// Writes a line to standard output and flushes it at once, so that a reader
// sees it even when the process ends abruptly afterwards.
void printLineFlushed(const QString& line);

// Walks the wizard by itself: on each page, once it is shown and idle, it
// presses the page's forward button (or declines the page's offer when its
// text holds the cancel text); it answers every message box, and it
// reports what happens one line per event:
//   page <window name> | text <control>: <text> | box <caption>: <text> -> OK
//   progress <percent> | open <path> | close <window name> | press <button> | exit <code>
//   lag <ms> <window name>: the event loop did not answer for that long (over 100 ms)
//   lag max <ms>: the longest such block of the run, just before exit
// Documents are not opened: the open is only reported.
// Line breaks inside a text are written as \n so each event stays one line.
class Autopilot : public QObject {
    Q_OBJECT
  public:
    Autopilot(Session& session, const std::vector<WizardPage*>& pages, AutopilotOptions options,
              AutopilotOutput output = printLineFlushed);

    // The process ends normally with this code.
    void reportExit(int exitCode);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct PageWatch {
        WizardPage* page = nullptr;
        QHash<QLabel*, QString> reportedTexts;
        qint64 lastChangeAt = 0;
        bool settledShotTaken = false;
        // Pressed since the page was shown; a page that then offers another
        // forward button (a first step, then the way out) gets it pressed too.
        TImageMEE* pressed = nullptr;
        int reportedPercent = -1;
    };

    void answerDialogs();
    void closeWhenAsked(WizardPage* page, const QString& text);
    void reportProcessEnd();
    void reportDocumentOpens();
    void watch(WizardPage* page);
    void pageShown(PageWatch& watch);
    void poll();
    bool reportTextChanges(PageWatch& watch);
    void goOnWhenIdle(PageWatch& watch);
    bool pressFirstWhenShown(PageWatch& watch);
    TImageMEE* chooseButton(const WizardPage& page) const;
    void takeShot(WizardPage* page, const QString& moment);
    void print(const QString& line);
    void reportLag(qint64 lagMs);
    QString visiblePageName() const;

    Session& session_;
    AutopilotOptions options_;
    AutopilotOutput output_;
    std::vector<PageWatch> watches_;
    QTimer pollTimer_;
    QElapsedTimer sinceStart_;
    EventLoopLag lag_;
    int shotNumber_ = 0;
    bool exitReported_ = false;
};

}  // namespace shell
