#include "frmstep1.h"

#include <QCloseEvent>

#include "app/frmmain.h"
#include "app/quit_sequence.h"
#include "app/session.h"

TfrmStepOne::TfrmStepOne(shell::Session& session)
    : WizardPage(session, QStringLiteral("frmStepOne"), QStringLiteral("在线升级"), {438, 305}) {}

void TfrmStepOne::ImageMEE_closeClick() { shell::QuitSequence(session()); }

void TfrmStepOne::closeEvent(QCloseEvent* event) {
    if (session().quitFlag) return event->accept();
    if (!session().dialogs.askOkCancel(QStringLiteral("在线升级"),
                                       QStringLiteral("确认要退出升级工具吗？")))
        return event->ignore();
    event->accept();
    shell::returnToWelcomeOnTheWayOut(session());
}
