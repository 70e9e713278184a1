#pragma once

#include "app/wizard_page.h"

// Download and install page.
class TfrmStepTwo : public shell::WizardPage {
    Q_OBJECT
  public:
    explicit TfrmStepTwo(shell::Session& session);

  protected:
    void ImageMEE_closeClick() override;
    void closeEvent(QCloseEvent* event) override;
};
