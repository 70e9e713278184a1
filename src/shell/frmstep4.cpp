/*
 * Builds the upgrade-failure page from controls at fixed places and fills the model, version and
 * reached percent from the record handed over by showFailure. The record is read only when the
 * page is shown by the program, so showFailure must run before that. Retry restarts the tool
 * through the session, Exit runs the quit sequence, and forwardButton picks one of them from the
 * environment.
 */
#include "frmstep4.h"

#include <QShowEvent>

#include "shell/artwork.h"
#include "shell/model_picture.h"
#include "shell/quit_sequence.h"
#include "shell/restart/restart_tool.h"
#include "shell/session.h"

TfrmStepfour::TfrmStepfour(shell::Session& session)
    : ResultPage(session, QStringLiteral("frmStepfour"), QStringLiteral("在线升级"), {439, 305},
                 shell::ButtonStripPlace::FailurePage) {
    buildControls();
}

void TfrmStepfour::buildControls() {
    Image_alert = addIcon(QStringLiteral("Image_alert"), artwork::icon(artwork::Icon::Failure, 28),
                          {143, 56});
    Label3 = addLabel(QStringLiteral("Label3"), QStringLiteral("升级失败！"), {177, 58, 104, 25},
                      19, true);
    // Taller than one line: a longer reason wraps instead of being cut off.
    Label4 =
        addLabel(QStringLiteral("Label4"), QStringLiteral("请选择【重试】重启软件，重试升级。"),
                 {176, 118, 255, 40}, 15);
    // The lost bar is a disabled TImageMEE given the same picture twice, so its look never
    // changes.
    ImageMEE_lost = new TImageMEE(this);
    ImageMEE_lost->setObjectName(QStringLiteral("ImageMEE_lost"));
    ImageMEE_lost->setGeometry(170, 168, 227, 13);
    const QPixmap lost = artwork::lostBar({227, 13});
    ImageMEE_lost->setPictures(lost, lost);
    ImageMEE_lost->setEnabled(false);
    // Wide enough for "100" at the right edge of its place.
    lbpencent = addLabel(QStringLiteral("lbpencent"), QStringLiteral("0"), {391, 168, 26, 14}, 14);
    // Right alignment puts the number against the "%" label, which starts at x 419 just past this
    // label's right edge at 417.
    lbpencent->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label1 = addLabel(QStringLiteral("Label1"), QStringLiteral("%"), {419, 168, 14, 14}, 14);
    ImageMEE_again =
        addButton(QStringLiteral("ImageMEE_again"), QStringLiteral("重试"), {208, 251, 54, 23});
    ImageMEE_p1next =
        addButton(QStringLiteral("ImageMEE_p1next"), QStringLiteral("退出"), {344, 251, 54, 23});
    const shell::PhonePanel panel = addPhonePanel(9);
    ImageMEE_ZEL = panel.ImageMEE_ZEL;
    lbCaption1 = panel.lbCaption1;
    lbxinghao = panel.lbxinghao;
    stPerVer = panel.stPerVer;
    lbbanbenhao = panel.lbbanbenhao;

    connect(ImageMEE_again, &TImageMEE::clicked, this, [this] { ImageMEE_againClick(); });
    connect(ImageMEE_p1next, &TImageMEE::clicked, this, [this] { ImageMEE_p1nextClick(); });
}

void TfrmStepfour::showEvent(QShowEvent* event) {
    ResultPage::showEvent(event);
    // Only a show the program asks for refreshes the texts; a spontaneous one from the window
    // system keeps them.
    if (!event->spontaneous()) FormShow();
}

void TfrmStepfour::showFailure(const shell::UpgradeRecord& upgrade, const QString& reason) {
    upgrade_ = upgrade;
    // An empty reason keeps whatever Label4 holds, which after an earlier non-empty reason is that
    // reason.
    if (!reason.isEmpty()) Label4->setText(reason);
}

void TfrmStepfour::FormShow() {
    lbpencent->setText(QString::number(upgrade_.percentShown));
    lbxinghao->setText(upgrade_.modelName);
    lbbanbenhao->setText(upgrade_.version);
    // The picture follows the model name just set on the label.
    shell::showModelPicture(ImageMEE_ZEL, lbxinghao->text());
}

void TfrmStepfour::ImageMEE_againClick() { shell::restartTool(session()); }

void TfrmStepfour::ImageMEE_p1nextClick() { shell::QuitSequence(session()); }

TImageMEE* TfrmStepfour::forwardButton() const {
    // Only the exact value "retry" picks retry; unset or any other value picks exit.
    return qEnvironmentVariable("KESTRUP_AUTOPILOT_RESULT") == QStringLiteral("retry")
               ? ImageMEE_again
               : ImageMEE_p1next;
}
