/*
 * Pages at the end of the run quit the tool when they close. They build their phone panel and
 * check boxes as TImageMEE controls and labels on the page. Both the close button and a system
 * close lead to QuitSequence.
 */
#include "result_page.h"

#include <QCloseEvent>

#include "shell/artwork.h"
#include "shell/quit_sequence.h"
#include "shell/session.h"

namespace shell {

void ResultPage::ImageMEE_closeClick() { QuitSequence(session()); }

void ResultPage::closeEvent(QCloseEvent* event) {
    event->accept();
    // A close that arrives while a quit is already under way does not start a second one.
    if (!session().quitFlag) QuitSequence(session());
}

PhonePanel ResultPage::addPhonePanel(int versionCaptionX) {
    PhonePanel panel{};
    panel.ImageMEE_ZEL = new TImageMEE(this);
    panel.ImageMEE_ZEL->setObjectName(QStringLiteral("ImageMEE_ZEL"));
    panel.ImageMEE_ZEL->setGeometry(40, 62, 76, 169);
    panel.ImageMEE_ZEL->setAlignment(Qt::AlignCenter);
    const QPixmap phone = artwork::phonePicture({76, 132});
    panel.ImageMEE_ZEL->setPictures(phone, phone);
    // While disabled, the phone picture shows no hand cursor and gives no clicks.
    panel.ImageMEE_ZEL->setEnabled(false);
    panel.lbCaption1 =
        addLabel(QStringLiteral("lbCaption1"), QStringLiteral("型号:"), {41, 242, 38, 19}, 15);
    panel.lbxinghao = addLabel(QStringLiteral("lbxinghao"), QString(), {79, 242, 120, 19}, 15);
    // The width ends the caption at x 79, where the value starts: with versionCaptionX 11 the
    // width is 68.
    panel.stPerVer = addLabel(QStringLiteral("stPerVer"), QStringLiteral("当前版本:"),
                              {versionCaptionX, 265, 79 - versionCaptionX, 19}, 15);
    panel.lbbanbenhao = addLabel(QStringLiteral("lbbanbenhao"), QString(), {79, 265, 120, 19}, 15);
    // addLabel turns wrapping on; the model and version stay on one line.
    for (QLabel* value : {panel.lbxinghao, panel.lbbanbenhao}) value->setWordWrap(false);
    return panel;
}

TImageMEE* ResultPage::addCheckBoxPicture(const QString& name, bool checked, QRect geometry) {
    auto* box = new TImageMEE(this);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setAlignment(Qt::AlignCenter);
    const QPixmap picture = artwork::checkBox(checked);
    // The same picture serves both states, so hovering changes nothing.
    box->setPictures(picture, picture);
    return box;
}

}  // namespace shell
