#include "wizard.h"

#include "app/frmmain.h"
#include "app/frmstep4.h"
#include "app/frmstep5.h"
#include "app/ok_wnd.h"
#include "app/page_registry.h"
#include "app/shell_state.h"
#include "flash/installpage/frmstep2.h"
#include "selfupdate/frmstart.h"
#include "server/frmstep1.h"

namespace shell {

Wizard::Wizard() {
    resetState();
    frmMain = std::make_unique<TfrmMain>();
    registerPage(PageId::Main, frmMain.get());
    frmStepOne = std::make_unique<TfrmStepOne>();
    registerPage(PageId::StepOne, frmStepOne.get());
    frmStepTwo = std::make_unique<TfrmStepTwo>();
    registerPage(PageId::StepTwo, frmStepTwo.get());
    Form_OK = std::make_unique<TForm_OK>();
    registerPage(PageId::Ok, Form_OK.get());
    frmStartStep = std::make_unique<TfrmStartStep>();
    registerPage(PageId::StartStep, frmStartStep.get());
    frmStepfour = std::make_unique<TfrmStepfour>();
    registerPage(PageId::Stepfour, frmStepfour.get());
    frmStepfive = std::make_unique<TfrmStepfive>();
    registerPage(PageId::Stepfive, frmStepfive.get());
}

Wizard::~Wizard() { unregisterPages(); }

}  // namespace shell
