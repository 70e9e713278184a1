#pragma once

#include "shell/result_page.h"

// The unrecoverable-failure page: tells the owner how to get the phone
// mended, backs the tool's records up to the desktop for the service point
// and opens the list of service points.
class TfrmStepfive : public shell::ResultPage {
    Q_OBJECT
  public:
    explicit TfrmStepfive(shell::Session& session);

    QLabel* Image_alert;
    QLabel* Label2;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    TImageMEE* ImageMEE1;
    QLabel* Label9;
    QLabel* Label5;
    QLabel* Label6;
    TImageMEE* ImageMEE2;
    QLabel* Label8;
    QLabel* Label7;
    TImageMEE* ImageMEE_p1next;

    // Handlers, public so that tests can drive them as the events would.
    void ImageMEE1Click();
    void ImageMEE2Click();
    void ImageMEE_p1nextClick();

    // The first step the page asks for, the desktop backup, then the way out.
    TImageMEE* forwardButton() const override { return backupAsked_ ? ImageMEE_p1next : ImageMEE1; }
    // Busy while the backup runs: its message comes before the way out.
    bool isIdle() const override { return !backingUp_; }

  private:
    void buildControls();

    bool backupAsked_ = false;
    bool backingUp_ = false;
};
