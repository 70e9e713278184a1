#pragma once

#include <memory>

#include "shell/session.h"

class TfrmMain;
class TfrmStepOne;
class TfrmStepTwo;
class TForm_OK;
class TfrmStartStep;
class TfrmStepfour;
class TfrmStepfive;

namespace shell {

class WizardPage;
enum class PageOutcome;

// The session of the run and the seven pages, created in their fixed order and
// kept for the whole run; nothing is shown until the caller shows the welcome page.
class Wizard {
  public:
    Wizard();
    ~Wizard();

    // Every page in the order of creation.
    std::array<WizardPage*, 7> pages() const;

    Session session;
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmStepOne> frmStepOne;
    std::unique_ptr<TfrmStepTwo> frmStepTwo;
    std::unique_ptr<TForm_OK> Form_OK;
    std::unique_ptr<TfrmStartStep> frmStartStep;
    std::unique_ptr<TfrmStepfour> frmStepfour;
    std::unique_ptr<TfrmStepfive> frmStepfive;

  private:
    void follow(PageId from, PageOutcome outcome, const QString& reason);
    void stopPhoneWorker();
};

}  // namespace shell
