#pragma once

#include "shell/result_page.h"
#include "shell/upgrade_record.h"

// The failure page with retry: shows how far the upgrade got and restarts
// the tool for another try.
class TfrmStepfour : public shell::ResultPage {
    Q_OBJECT
  public:
    explicit TfrmStepfour(shell::Session& session);

    QLabel* Image_alert;
    QLabel* Label3;
    // What failed: the design text until showReason replaces it.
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

    // Before it shows: the upgrade that stopped and why; an empty reason keeps
    // the design text.
    void showFailure(const shell::UpgradeRecord& upgrade, const QString& reason);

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

    shell::UpgradeRecord upgrade_;
};
