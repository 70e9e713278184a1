/*
 * Builds the success page and fills it on each show the program asks for: the package's model
 * name, version and picture, a success record with the phone's two IMEIs, and a note when data
 * files were left out. The two check pictures share one place and only one is visible at a time.
 * Done either quits at once or, with the check visible, copies the first release notes out of Temp
 * aside and opens them before quitting; finishing_ keeps a second press from starting another
 * copy.
 */
#include "ok_wnd.h"

#include <QDir>
#include <QLoggingCategory>
#include <QShowEvent>

#include "app/package_ident.h"
#include "app/success_record.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"
#include "shell/artwork.h"
#include "shell/aside_work.h"
#include "shell/model_picture.h"
#include "shell/quit_sequence.h"
#include "shell/session.h"
#include "shell/upgrade_record.h"

Q_DECLARE_LOGGING_CATEGORY(lcWizard)

namespace {

QString imeiText(const meta::ImeiField& field) {
    // An IMEI field need not end in a zero byte: qstrnlen stops at the first zero or at the field
    // size, so a full field of fifteen digits is read whole.
    return QString::fromLatin1(field.data(), qstrnlen(field.data(), field.size()));
}

// The first release notes file the package left in Temp, in name order, copied into
// the program folder; its copy's path, empty when none.
QString copyFirstReleaseNotes(const QString& tempFolder, const QString& home) {
    // Name order with case ignored picks the file when the package left several; value(0) gives an
    // empty name when none matches.
    const QString notes =
        QDir(tempFolder)
            .entryList({QStringLiteral("*新特征.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase)
            .value(0);
    if (notes.isEmpty()) return {};
    platform::copyTree(tempFolder + QLatin1Char('/') + notes, home + notes);
    return home + notes;
}

}  // namespace

TForm_OK::TForm_OK(shell::Session& session)
    : ResultPage(session, QStringLiteral("Form_OK"), QStringLiteral("更新完成"), {439, 306},
                 shell::ButtonStripPlace::Standard) {
    buildControls();
}

void TForm_OK::buildControls() {
    Image_success = addIcon(QStringLiteral("Image_success"),
                            artwork::icon(artwork::Icon::Success, 28), {138, 60});
    Label3 = addLabel(QStringLiteral("Label3"), QStringLiteral("恭喜，手机升级成功！"),
                      {172, 62, 213, 25}, 19, true);
    Label1 = addLabel(QStringLiteral("Label1"), QStringLiteral("您可以开始体验最新手机版本了!"),
                      {172, 97, 221, 22}, 15);
    lbDataNote = addLabel(QStringLiteral("lbDataNote"), QString(), {172, 124, 240, 20}, 12);
    Image_uncheck = addCheckBoxPicture(QStringLiteral("Image_uncheck"), false, {184, 155, 17, 17});
    // Placed on Image_uncheck's rectangle and hidden, so the box first reads unchecked.
    Image_check = addCheckBoxPicture(QStringLiteral("Image_check"), true, {184, 155, 17, 17});
    Image_check->hide();
    Label2 =
        addLabel(QStringLiteral("Label2"), QStringLiteral("显示新特征"), {207, 155, 84, 21}, 15);
    ImageMEE_p1done =
        addButton(QStringLiteral("ImageMEE_p1done"), QStringLiteral("完成"), {248, 222, 54, 23});
    // The phone panel's controls are kept in this page's fields so that FormShow can fill them.
    const shell::PhonePanel panel = addPhonePanel(10);
    ImageMEE_ZEL = panel.ImageMEE_ZEL;
    lbCaption1 = panel.lbCaption1;
    lbxinghao = panel.lbxinghao;
    stPerVer = panel.stPerVer;
    lbbanbenhao = panel.lbbanbenhao;

    connect(Image_uncheck, &TImageMEE::clicked, this, [this] { Image_uncheckClick(); });
    connect(Image_check, &TImageMEE::clicked, this, [this] { Image_checkClick(); });
    connect(ImageMEE_p1done, &TImageMEE::clicked, this, [this] { ImageMEE_p1doneClick(); });
}

void TForm_OK::showEvent(QShowEvent* event) {
    ResultPage::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TForm_OK::FormShow() {
    const QString temp = platform::packageFolder();
    const shell::PackageIdent package =
        shell::packageIdentOf(platform::firstEntryWithPrefix(temp, QStringLiteral("database")));
    const QString modelName = shell::modelNameOf(package.modelCode);
    lbxinghao->setText(modelName);
    lbbanbenhao->setText(package.version);
    // The picture is chosen by the label's text, the model name just set.
    shell::showModelPicture(ImageMEE_ZEL, lbxinghao->text());
    const meta::PhoneRecord& phone = session().phones.phoneRecord();
    // A record that cannot be written is only logged; the page still shows success.
    if (const platform::Status written =
            shell::writeSuccessRecord(package, imeiText(phone.imei1), imeiText(phone.imei2));
        !written)
        qCWarning(lcWizard).noquote() << written.failure().text();
    // Cleared when every data file got through, so a later show keeps no old note.
    lbDataNote->setText(session().dataFilesIncomplete ? kDataFilesIncompleteText : QString());
}

void TForm_OK::Image_uncheckClick() {
    Image_uncheck->hide();
    Image_check->show();
}

void TForm_OK::Image_checkClick() {
    Image_check->hide();
    Image_uncheck->show();
}

void TForm_OK::ImageMEE_p1doneClick() {
    if (finishing_) return;
    // For a service model the check is forced on, so done opens the release notes.
    if (shell::isServiceModel(lbxinghao->text())) Image_uncheckClick();
    // A visible check picture means the box is ticked.
    if (!Image_check->isHidden()) return openReleaseNotesAndQuit();
    shell::QuitSequence(session());
}

// Copied out of Temp first: the quit that follows empties Temp. The package chose the
// notes' size, so the copy runs aside.
void TForm_OK::openReleaseNotesAndQuit() {
    // Set before the copy and never cleared; isIdle reports busy until the quit sequence runs.
    finishing_ = true;
    const QString temp = platform::packageFolder();
    const QString home = platform::programFolder();
    shell::runAside(
        this, [temp, home] { return copyFirstReleaseNotes(temp, home); },
        [this](const QString& copied) {
            // An empty path means Temp held no notes file; the quit follows the message or the
            // opening in either case.
            if (copied.isEmpty())
                session().dialogs.showMessage(kMessageCaption, QStringLiteral("无新特征"));
            else
                session().processes.openDocument(copied);
            shell::QuitSequence(session());
        });
}
