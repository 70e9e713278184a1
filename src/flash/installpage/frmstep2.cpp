/*
 * Builds the download-and-install page and moves it through its phases with posted events: a show
 * from the application posts kStartDownload, the finished download posts kDownloadDone, and
 * showPreparing posts kBeginInstallation, each routed by customEvent to its step. The preparation
 * thread's two signals are connected here, one starting the flash thread and the other showing the
 * retry page. Every failure goes through showRetry, whose Timer_fail ends the page with the reason
 * a moment later. Closing the window defers to the welcome page's own close.
 */
#include "frmstep2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLoggingCategory>

#include "platform/file_ops.h"
#include "platform/program_folder.h"
#include "shell/artwork.h"
#include "shell/busy_marquee.h"
#include "shell/model_picture.h"
#include "shell/quit_sequence.h"
#include "shell/session.h"
#include "shell/wizard_flow.h"

Q_LOGGING_CATEGORY(lcInstall, "kestrup.install")

namespace {

const QString kCaption = QStringLiteral("在线升级");
// The failure page follows showRetry after this many milliseconds.
constexpr int kFailureDelayMs = 10;
// Scaled by the session clock before use.
constexpr auto kInstallationPause = std::chrono::milliseconds(500);

}  // namespace

TfrmStepTwo::TfrmStepTwo(shell::Session& session)
    : WizardPage(session, QStringLiteral("frmStepTwo"), kCaption, {439, 304}),
      downloadRetries(net::kWholeDownload, session.clock) {
    buildControls();
    bindDownloader();
    bindSignatureDownloader();
    // Timer_fail repeats by default; Timer_failTimer stops it so the page ends once.
    Timer_fail.setInterval(kFailureDelayMs);
    connect(&Timer_fail, &QTimer::timeout, this, [this] { Timer_failTimer(); });
    // Emitted on the preparation thread, so Qt's automatic connection queues the call onto this
    // page's thread.
    connect(this, &TfrmStepTwo::flashThreadStarting, this, [this](const QString& database) {
        qCInfo(lcInstall) << "the flash library is prepared; the flash thread starts";
        startFlashThread(database);
    });
    connect(this, &TfrmStepTwo::preparationStopped, this, [this] {
        qCWarning(lcInstall) << "the package's image set is unusable; the phone is left as it is";
        showRetry(kDownloadFailedText);
    });
}

// Waits for a preparation under way and a running flash before the page goes.
TfrmStepTwo::~TfrmStepTwo() { endFlashThread(); }

void TfrmStepTwo::buildControls() {
    sText = addLabel(QStringLiteral("sText"), QStringLiteral("升级正在进行……"), {150, 52, 270, 24},
                     17, true);
    Label2 = addLabel(QStringLiteral("Label2"), QStringLiteral("此过程可能需要几分钟，请稍候！"),
                      {150, 80, 270, 18});
    Label3 =
        addLabel(QStringLiteral("Label3"), QStringLiteral("正在下载升级包 "), {150, 112, 270, 18});
    Label31 = addLabel(QStringLiteral("Label31"), QString(), {150, 112, 270, 18});
    Label31->hide();
    Image_processborder = addIcon(QStringLiteral("Image_processborder"),
                                  artwork::progressFrame({226, 13}), {150, 136});
    Image_processbar =
        addIcon(QStringLiteral("Image_processbar"), artwork::progressBar({226, 13}), {150, 136});
    Image_processbar->setScaledContents(true);
    // The bar starts 1 pixel wide and is resized as the percent grows.
    Image_processbar->resize(1, 13);
    Image_PMD = new BusyMarquee(this);
    Image_PMD->setObjectName(QStringLiteral("Image_PMD"));
    // Sits in the bar's place and replaces it while the phone is being prepared.
    Image_PMD->setGeometry(150, 136, 227, 13);
    Image_PMD->hide();
    lbpencent = addLabel(QStringLiteral("lbpencent"), QStringLiteral("0"), {378, 134, 26, 16});
    lbpencent->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label1 = addLabel(QStringLiteral("Label1"), QStringLiteral("%"), {405, 134, 14, 16});

    Image_alert =
        addIcon(QStringLiteral("Image_alert"), artwork::icon(artwork::Icon::Warning), {152, 170});
    Label4 = addLabel(QStringLiteral("Label4"),
                      QStringLiteral("以免手机严重损坏，在手机软件的升级过程中请："),
                      {172, 169, 264, 18});
    Label7 = addLabel(QStringLiteral("Label7"), QStringLiteral("1、不要断开手机与电脑的连接"),
                      {172, 192, 250, 18});
    Label8 = addLabel(QStringLiteral("Label8"), QStringLiteral("2、手机电池的电量充足"),
                      {172, 212, 250, 18});
    Label6 = addLabel(QStringLiteral("Label6"), QStringLiteral("3、不要关闭ZEL在线升级工具"),
                      {172, 232, 250, 18});
    // Hidden until the installation begins.
    Label6->hide();

    lbCaption1 = addLabel(QStringLiteral("lbCaption1"), QStringLiteral("型号:"), {39, 236, 40, 18});
    lbxinghao = addLabel(QStringLiteral("lbxinghao"), QString(), {79, 236, 70, 18});
    stPerVer = addLabel(QStringLiteral("stPerVer"), QStringLiteral("当前版本:"), {9, 262, 70, 18});
    lbbanbenhao = addLabel(QStringLiteral("lbbanbenhao"), QString(), {79, 262, 70, 18});
    ImageMEE_ZEL = new TImageMEE(this);
    ImageMEE_ZEL->setObjectName(QStringLiteral("ImageMEE_ZEL"));
    ImageMEE_ZEL->setGeometry(40, 56, 76, 169);
    ImageMEE_ZEL->setAlignment(Qt::AlignCenter);
    const QPixmap phone = artwork::phonePicture({76, 132});
    ImageMEE_ZEL->setPictures(phone, phone);
    ImageMEE_ZEL->setEnabled(false);

    // Four hidden bars receive the per-part progress of indexes 0 to 3.
    for (int part = 0; part < 4; ++part) {
        ProgressBars[part] = new QProgressBar(this);
        ProgressBars[part]->setObjectName(QStringLiteral("ProgressBar%1").arg(part));
        ProgressBars[part]->hide();
    }
}

void TfrmStepTwo::showEvent(QShowEvent* event) {
    WizardPage::showEvent(event);
    // Spontaneous shows from the window system, such as a restore, do not start the download
    // again.
    if (!event->spontaneous()) FormShow();
}

void TfrmStepTwo::FormShow() {
    // Resets the download state on each show before a new download starts.
    downloadFinished = false;
    expectedSize = 0;
    packageFolder = platform::packageFolder();
    platform::createFolder(packageFolder);
    lbxinghao->setText(upgrade_.modelName);
    lbbanbenhao->setText(upgrade_.version);
    shell::showModelPicture(ImageMEE_ZEL, lbxinghao->text());
    // Posted, so the download starts after the show has been handled.
    QCoreApplication::postEvent(this, new QEvent(kStartDownload));
}

void TfrmStepTwo::customEvent(QEvent* event) {
    if (event->type() == kStartDownload) return StartPackageDownload();
    if (event->type() == kDownloadDone) return FetchPackageSignature();
    if (event->type() == kBeginInstallation) return BeginInstallation();
    WizardPage::customEvent(event);
}

void TfrmStepTwo::InstallationStart() {
    installing = true;
    // installing is set before the pause, so a close during it already asks the installation
    // question.
    QTimer::singleShot(session().clock.scaled(kInstallationPause), this,
                       [this] { showPreparing(); });
}

void TfrmStepTwo::showPreparing() {
    Label31->setText(QStringLiteral("正在初始化手机安装环境"));
    Label3->hide();
    Label31->show();
    // Resets the bar and the label to 0 and shows the marquee in the bar's place.
    Image_processbar->resize(0, Image_processbar->height());
    lbpencent->setText(QStringLiteral("0"));
    upgrade_.percentShown = 0;
    Image_PMD->show();
    Image_processborder->hide();
    Image_processbar->hide();
    QCoreApplication::postEvent(this, new QEvent(kBeginInstallation));
}

void TfrmStepTwo::BeginInstallation() {
    // At most one preparation thread: a second kBeginInstallation, or one after closing began,
    // does nothing.
    if (closing_ || preparation_) return;
    // Its two signals reach the page queued, on the page's thread.
    preparation_.reset(QThread::create([this] { runPreparation(); }));
    preparation_->start();
}

void TfrmStepTwo::Timer_failTimer() {
    Timer_fail.stop();
    end(shell::PageOutcome::FailedWithRetry, failureReason_);
}

void TfrmStepTwo::ImageMEE_closeClick() {
    const QString question =
        installing ? QStringLiteral("安装正在进行，中断升级可能会损坏您的手机，确定要中断吗？")
                   : QStringLiteral("升级尚未完成，您确定要退出在线升级工具吗？");
    // Only OK runs the quit sequence; Cancel leaves the page as it is.
    if (session().dialogs.askOkCancel(kCaption, question)) shell::QuitSequence(session());
}

void TfrmStepTwo::closeEvent(QCloseEvent* event) {
    // Once the quit sequence is running, the close is accepted without asking.
    if (session().quitFlag) return event->accept();
    // The welcome page asks; its OK runs the quit sequence and the process ends. Cancel
    // keeps the upgrade going: ending here would leave a phone half flashed.
    QWidget* welcome = session().page(shell::PageId::Main);
    // If the welcome page refuses to close, this window stays open too.
    if (welcome && !welcome->close()) return event->ignore();
    event->accept();
    session().terminateProcess(0);
}
