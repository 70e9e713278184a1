#include "frmstart.h"

#include <QCloseEvent>

#include "app/frmmain.h"
#include "app/quit_sequence.h"
#include "app/shell_state.h"

TfrmStartStep::TfrmStartStep()
    : WizardPage(QStringLiteral("frmStartStep"), QStringLiteral("在线升级"), {439, 305}) {}

void TfrmStartStep::ImageMEE_closeClick() { shell::QuitSequence(); }

void TfrmStartStep::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!shell::state().quitFlag) shell::returnToWelcomeOnTheWayOut();
}
