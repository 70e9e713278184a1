/*
 * Builds the retry failure page on the failure button strip, with a failure icon and the retry
 * instruction as design text.
 */
#include "frmstep4.h"

#include "app/artwork.h"

TfrmStepfour::TfrmStepfour(shell::Session& session)
    : ResultPage(session, QStringLiteral("frmStepfour"), QStringLiteral("在线升级"), {439, 305},
                 shell::ButtonStripPlace::FailurePage) {
    addIcon(QStringLiteral("Image_alert"), artwork::icon(artwork::Icon::Failure, 32), {60, 90});
    Label4 =
        addLabel(QStringLiteral("Label4"), QStringLiteral("请选择【重试】重启软件，重试升级。"),
                 {104, 92, 300, 48}, 14, true);
}
