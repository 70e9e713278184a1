#pragma once

#include <memory>

class TfrmMain;
class TfrmStepOne;
class TfrmStepTwo;
class TForm_OK;
class TfrmStartStep;
class TfrmStepfour;
class TfrmStepfive;

namespace shell {

// The seven pages, created in their fixed order at start and kept for the
// whole run; only the welcome page is shown at first.
class Wizard {
  public:
    Wizard();
    ~Wizard();

    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmStepOne> frmStepOne;
    std::unique_ptr<TfrmStepTwo> frmStepTwo;
    std::unique_ptr<TForm_OK> Form_OK;
    std::unique_ptr<TfrmStartStep> frmStartStep;
    std::unique_ptr<TfrmStepfour> frmStepfour;
    std::unique_ptr<TfrmStepfive> frmStepfive;
};

}  // namespace shell
