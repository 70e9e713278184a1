/*
 * Builds the unrecoverable-failure page and answers its three buttons. The backup button copies
 * CalData to the desktop aside and reports the result in a message; backingUp_ stops a second
 * press from starting another copy, and backupAsked_ turns the forward button into exit. The
 * service-point button opens the phone list kept in CalData, and exit runs the quit sequence.
 */
#include "frmstep5.h"

#include <QFileInfo>

#include "app/desktop_backup.h"
#include "platform/program_folder.h"
#include "shell/artwork.h"
#include "shell/aside_work.h"
#include "shell/quit_sequence.h"
#include "shell/session.h"

namespace {

// Text size of most labels here; Label6 uses one less.
constexpr int kTextSize = 13;

}  // namespace

TfrmStepfive::TfrmStepfive(shell::Session& session)
    : ResultPage(session, QStringLiteral("frmStepfive"), QStringLiteral("在线升级"), {439, 305},
                 shell::ButtonStripPlace::FailurePage) {
    buildControls();
}

void TfrmStepfive::buildControls() {
    Image_alert = addIcon(QStringLiteral("Image_alert"), artwork::icon(artwork::Icon::Failure, 20),
                          {149, 50});
    Label2 = addLabel(QStringLiteral("Label2"), QStringLiteral("升级失败！"), {173, 50, 76, 21}, 15,
                      true);
    Label1 = addLabel(QStringLiteral("Label1"),
                      QStringLiteral(" 您的手机软件升级失败且无法在本地进行升级。"),
                      {37, 74, 390, 17}, kTextSize);
    Label3 =
        addLabel(QStringLiteral("Label3"), QStringLiteral("请通过以下的方法来恢复您的手机软件："),
                 {3, 98, 420, 17}, kTextSize);
    Label4 = addLabel(QStringLiteral("Label4"), QStringLiteral("第一步   请点击此按钮"),
                      {3, 130, 138, 17}, kTextSize);
    ImageMEE1 =
        addButton(QStringLiteral("ImageMEE1"), QStringLiteral("备份失败信息"), {144, 123, 116, 24});
    Label9 = addLabel(QStringLiteral("Label9"), QStringLiteral("失败信息将被备份到桌面。"),
                      {267, 130, 168, 17}, kTextSize);
    Label5 = addLabel(QStringLiteral("Label5"),
                      QStringLiteral("第二步   利用U盘等移动存储设备将桌面上的名为”ZEL手机升级失败"
                                     "信息”的文件夹拷贝备份。"),
                      {3, 153, 430, 34}, kTextSize);
    // One pixel smaller than its neighbours, so that it ends before ImageMEE2 in CJK faces.
    Label6 = addLabel(QStringLiteral("Label6"),
                      QStringLiteral("第三步   带着备份好的移动存储设备前往离您最近的售后点"),
                      {3, 188, 333, 17}, kTextSize - 1);
    ImageMEE2 =
        addButton(QStringLiteral("ImageMEE2"), QStringLiteral("售后网点"), {336, 182, 99, 24});
    Label8 = addLabel(QStringLiteral("Label8"), QStringLiteral("进行升级。"), {3, 210, 200, 17},
                      kTextSize);
    // Three lines in CJK faces; the short last one ends well left of ImageMEE_p1next.
    Label7 =
        addLabel(QStringLiteral("Label7"),
                 QStringLiteral("备注：如果您在网吧等地方进行升级，没有可用的移动存储设备或电脑"
                                "不支持U盘功能，您可以将") +
                     QLatin1Char('"') + shell::kFailureInfoFolderName + QLatin1Char('"') +
                     QStringLiteral("文件夹先上传到您的邮箱或其他网络空间进行备份。"),
                 {3, 234, 429, 54}, kTextSize);
    ImageMEE_p1next =
        addButton(QStringLiteral("ImageMEE_p1next"), QStringLiteral("退出"), {360, 275, 54, 23});

    connect(ImageMEE1, &TImageMEE::clicked, this, [this] { ImageMEE1Click(); });
    connect(ImageMEE2, &TImageMEE::clicked, this, [this] { ImageMEE2Click(); });
    connect(ImageMEE_p1next, &TImageMEE::clicked, this, [this] { ImageMEE_p1nextClick(); });
}

// CalData grows with every phone backed up: it is copied aside.
void TfrmStepfive::ImageMEE1Click() {
    // A press while a copy runs does nothing, so only one copy writes the folder at a time.
    if (backingUp_) return;
    // Set on the first press and never cleared, so the forward button stays on exit even after a
    // failed backup.
    backupAsked_ = true;
    backingUp_ = true;
    // The desktop path is read here and captured by value for the aside work.
    const QString desktop = platform::desktopFolder();
    // The copy runs aside; its result, true only when CalData existed and every entry was copied,
    // reaches the second function, which clears backingUp_ and shows the outcome.
    shell::runAside(
        this, [desktop] { return shell::backupFailureInfo(desktop); },
        [this](bool saved) {
            backingUp_ = false;
            // File managers watch the desktop folder themselves: nothing to notify.
            session().dialogs.showMessage(kMessageCaption,
                                          saved ? QStringLiteral("备份信息到桌面成功.")
                                                : QStringLiteral("备份信息到桌面失败."));
        });
}

void TfrmStepfive::ImageMEE2Click() {
    const QString list = platform::programFolder() + QStringLiteral("CalData/各地售后电话.txt");
    // A missing file, or a folder of that name, gets the lost-list message instead of an open.
    if (!QFileInfo(list).isFile()) {
        session().dialogs.showMessage(kMessageCaption, QStringLiteral("售后电话清单已经丢失\n"));
        return;
    }
    // Opened with the program the system uses for documents of its kind.
    session().processes.openDocument(list);
}

// Exit runs the quit sequence whether or not a backup was made.
void TfrmStepfive::ImageMEE_p1nextClick() { shell::QuitSequence(session()); }
