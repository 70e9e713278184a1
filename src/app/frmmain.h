#pragma once

#include <QEvent>
#include <QPointer>
#include <QThread>

#include "shell/stop_worker.h"
#include "shell/wizard_page.h"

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
