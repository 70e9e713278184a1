#pragma once

#include "app/wizard_page.h"

// Phone check and firmware query page.
class TfrmStepOne : public shell::WizardPage {
    Q_OBJECT
  public:
    TfrmStepOne();

  protected:
    void ImageMEE_closeClick() override;
    void closeEvent(QCloseEvent* event) override;
};
