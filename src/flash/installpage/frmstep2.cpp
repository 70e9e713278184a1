#include "frmstep2.h"

#include <QCloseEvent>

#include "app/page_registry.h"
#include "app/quit_sequence.h"
#include "app/shell_state.h"

TfrmStepTwo::TfrmStepTwo()
    : WizardPage(QStringLiteral("frmStepTwo"), QStringLiteral("在线升级"), {439, 304}) {}

void TfrmStepTwo::ImageMEE_closeClick() { shell::QuitSequence(); }

void TfrmStepTwo::closeEvent(QCloseEvent* event) {
    event->accept();
    if (shell::state().quitFlag) return;
    // The welcome page asks; its OK runs the quit sequence. Either way the
    // install is not left half-attended: the process ends.
    if (QWidget* welcome = shell::page(shell::PageId::Main)) welcome->close();
    shell::terminateProcess(0);
}
