#include "frmstep1.h"

#include <QCloseEvent>

#include "app/frmmain.h"
#include "app/quit_sequence.h"
#include "app/shell_state.h"
#include "platform/dialogs.h"

TfrmStepOne::TfrmStepOne()
    : WizardPage(QStringLiteral("frmStepOne"), QStringLiteral("在线升级"), {438, 305}) {}

void TfrmStepOne::ImageMEE_closeClick() { shell::QuitSequence(); }

void TfrmStepOne::closeEvent(QCloseEvent* event) {
    if (shell::state().quitFlag) return event->accept();
    if (!platform::askOkCancel(QStringLiteral("在线升级"),
                               QStringLiteral("确认要退出升级工具吗？")))
        return event->ignore();
    event->accept();
    shell::returnToWelcomeOnTheWayOut();
}
