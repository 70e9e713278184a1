#pragma once

#include <QEvent>
#include <QPointer>
#include <QThread>

#include "app/wizard_page.h"

namespace shell {

// Message by which any page asks the welcome page to stop the phone worker;
// the stopper thread sends it again with lParam 1 when it is done.
class StopWorkerEvent : public QEvent {
  public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
    explicit StopWorkerEvent(int lParam) : QEvent(kType), lParam(lParam) {}
    const int lParam;
};

class Session;

// Posts a stop-worker request to the welcome page.
void requestStopWorker(const Session& session);

}  // namespace shell

// Welcome page; the application's main window.
class TfrmMain : public shell::WizardPage {
    Q_OBJECT
  public:
    explicit TfrmMain(shell::Session& session);
    // Waits for a stopper thread still running: it reports to this page.
    ~TfrmMain() override;

    QLabel* lbCaption1;
    QLabel* Label1;
    QLabel* Label2;
    TImageMEE* ImageMEE_p1ok;

    // Shows the page again on the way out, with the exit text.
    void showExitText();

    // The stopper thread last started, while the page holds it.
    QThread* stopperThread() const { return stopperThread_; }

    TImageMEE* forwardButton() const override { return ImageMEE_p1ok; }

  protected:
    void FormShow();
    void ImageMEE_p1okClick();
    void ImageMEE_closeClick() override;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

  private:
    void writeAgentPaths();
    void startStopperThread();

    QPointer<QThread> stopperThread_;
};

namespace shell {

// A page left by a system close goes back to the welcome page, which shows
// its exit text, and the phone worker is asked to stop.
void returnToWelcomeOnTheWayOut(const Session& session);

}  // namespace shell
