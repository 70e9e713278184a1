#include "frmstep2.h"

#include <QCloseEvent>

#include "app/quit_sequence.h"
#include "app/session.h"

TfrmStepTwo::TfrmStepTwo(shell::Session& session)
    : WizardPage(session, QStringLiteral("frmStepTwo"), QStringLiteral("在线升级"), {439, 304}) {}

void TfrmStepTwo::ImageMEE_closeClick() { shell::QuitSequence(session()); }

void TfrmStepTwo::closeEvent(QCloseEvent* event) {
    event->accept();
    if (session().quitFlag) return;
    // The welcome page asks; its OK runs the quit sequence. Either way the
    // install is not left half-attended: the process ends.
    if (QWidget* welcome = session().page(shell::PageId::Main)) welcome->close();
    session().terminateProcess(0);
}
