#include "frmstart.h"

#include <QCloseEvent>

#include "app/frmmain.h"
#include "app/quit_sequence.h"
#include "app/session.h"

TfrmStartStep::TfrmStartStep(shell::Session& session)
    : WizardPage(session, QStringLiteral("frmStartStep"), QStringLiteral("在线升级"), {439, 305}) {}

void TfrmStartStep::ImageMEE_closeClick() { shell::QuitSequence(session()); }

void TfrmStartStep::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!session().quitFlag) shell::returnToWelcomeOnTheWayOut(session());
}
