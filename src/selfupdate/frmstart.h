#pragma once

#include "app/wizard_page.h"

// Tool update check page.
class TfrmStartStep : public shell::WizardPage {
    Q_OBJECT
  public:
    explicit TfrmStartStep(shell::Session& session);

  protected:
    void ImageMEE_closeClick() override;
    void closeEvent(QCloseEvent* event) override;
};
