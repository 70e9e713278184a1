#pragma once

#include "app/wizard_page.h"

// Phone check and firmware query page.
class TfrmStepOne : public shell::WizardPage {
    Q_OBJECT
  public:
    explicit TfrmStepOne(shell::Session& session);

  protected:
    void ImageMEE_closeClick() override;
    void closeEvent(QCloseEvent* event) override;
};
