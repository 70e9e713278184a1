#pragma once

#include "app/result_page.h"

// The failure page with retry: shows how far the upgrade got and restarts
// the tool for another try.
class TfrmStepfour : public shell::ResultPage {
    Q_OBJECT
  public:
    explicit TfrmStepfour(shell::Session& session);

    QLabel* Image_alert;
    QLabel* Label3;
    // What failed; whoever sends the tool here may replace the design text.
    QLabel* Label4;
    TImageMEE* ImageMEE_lost;
    QLabel* lbpencent;
    QLabel* Label1;
    TImageMEE* ImageMEE_again;
    TImageMEE* ImageMEE_p1next;
    TImageMEE* ImageMEE_ZEL;
    QLabel* lbCaption1;
    QLabel* lbxinghao;
    QLabel* stPerVer;
    QLabel* lbbanbenhao;

    // Handlers, public so that tests can drive them as the events would.
    void FormShow();
    void ImageMEE_againClick();
    void ImageMEE_p1nextClick();

    // Exit, so that an unattended walk ends; KESTRUP_AUTOPILOT_RESULT=retry
    // makes it retry instead.
    TImageMEE* forwardButton() const override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildControls();
};
