/*
 * Drives the tool update check page: a short while after showing it empties the work folders
 * aside, asks the upgrade server for a newer tool, and shows either an offer with two buttons or
 * an answer with one confirm button. Accepting downloads the archive into Tool_Temp under a retry
 * schedule, refuses any file over its cap, then fetches and checks a signature aside before
 * starting rellick and ending. toolState, downloading and updateFinished are shared by the
 * handlers: toolState picks the close question, the forward button and the offer, and
 * updateFinished lets only the first failure or refusal show its warning.
 */
#include "frmstart.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include "net/server_answer.h"
#include "net/server_query.h"
#include "platform/program_folder.h"
#include "signing/vendor_signature.h"
#include "selfupdate/tool_version.h"
#include "selfupdate/update_caps.h"
#include "shell/artwork.h"
#include "shell/aside_work.h"
#include "shell/busy_marquee.h"
#include "shell/quit_sequence.h"
#include "shell/restart/restart_tool.h"
#include "shell/session.h"
#include "shell/wizard_flow.h"
#include "shell/stop_worker.h"

// Logs server failures and the reason an update was refused.
Q_LOGGING_CATEGORY(lcToolCheck, "kestrup.toolcheck")

namespace {

// Each of these three times is passed through session().clock.scaled where it is used.
constexpr auto kCheckDelay = std::chrono::milliseconds(1000);
constexpr auto kRestartNoticeTime = std::chrono::milliseconds(4500);
constexpr auto kHeaderDeadline = std::chrono::milliseconds(10000);

const QString kCaption = QStringLiteral("在线升级");
const QString kFailedText = QStringLiteral("在线升级工具升级失败，请重新升级!");
const QString kOfferText = QStringLiteral("发现最新在线升级工具版本，是否立即升级？");
const QString kKeepPhoneAwayText =
    QStringLiteral("在线升级工具更新完成之前，请不要将手机连接到电脑上。");

}  // namespace

TfrmStartStep::TfrmStartStep(shell::Session& session)
    : WizardPage(session, QStringLiteral("frmStartStep"), kCaption, {439, 305}),
      downloadRetries(net::kWholeDownload, session.clock) {
    buildControls();
    bindDownloads();
    // FormCreate
    tmrToolThread.setSingleShot(true);
    tmrToolThread.setTimerType(Qt::PreciseTimer);
    connect(&tmrToolThread, &QTimer::timeout, this, [this] { tmrToolThreadTimer(); });
    // Stays empty unless the server answers kFollows.
    archiveUrl.clear();
}

void TfrmStartStep::buildControls() {
    lbClose = addLabel(QStringLiteral("lbClose"), QStringLiteral("正在检查在线升级工具的新版本： "),
                       {77, 96, 329, 40}, 14, true);
    Image_alert =
        addIcon(QStringLiteral("Image_alert"), artwork::icon(artwork::Icon::Warning), {42, 187});
    lbNotice = addLabel(QStringLiteral("lbNotice"), kKeepPhoneAwayText, {77, 184, 315, 32});
    lpjinggao =
        addLabel(QStringLiteral("lpjinggao"),
                 QStringLiteral("2、请注意，您在升级前无法再继续使用旧版本。"), {77, 220, 315, 16});
    lpjinggao->hide();

    // The marquee runs while the server is asked; the progress frame and bar share its place and
    // stay hidden until a download starts.
    Image_PMD = new BusyMarquee(this);
    Image_PMD->setObjectName(QStringLiteral("Image_PMD"));
    Image_PMD->setGeometry(85, 146, 227, 13);
    Image_processborder = addIcon(QStringLiteral("Image_processborder"),
                                  artwork::progressFrame({226, 13}), {85, 146});
    Image_processborder->hide();
    Image_processbar =
        addIcon(QStringLiteral("Image_processbar"), artwork::progressBar({226, 13}), {85, 146});
    Image_processbar->setScaledContents(true);
    // The bar starts one pixel wide and is widened to the shown percent of the frame's width.
    Image_processbar->resize(1, 13);
    Image_processbar->hide();
    lbpencent = addLabel(QStringLiteral("lbpencent"), QStringLiteral("0"), {312, 146, 26, 16});
    lbpencent->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lbpencent->hide();
    Label1 = addLabel(QStringLiteral("Label1"), QStringLiteral("%"), {339, 146, 14, 16});
    Label1->hide();
    ImageMEE_lost = new TImageMEE(this);
    ImageMEE_lost->setObjectName(QStringLiteral("ImageMEE_lost"));
    ImageMEE_lost->setGeometry(85, 146, 227, 13);
    ImageMEE_lost->setPictures(artwork::lostBar({227, 13}), artwork::lostBar({227, 13}));
    ImageMEE_lost->setEnabled(false);
    ImageMEE_lost->hide();

    ImageMEEUpd =
        addButton(QStringLiteral("ImageMEEUpd"), QStringLiteral("立即升级"), {80, 248, 73, 23});
    ImageMEE_yh =
        addButton(QStringLiteral("ImageMEE_yh"), QStringLiteral("暂不升级"), {304, 248, 73, 23});
    ImageMEE_p1next =
        addButton(QStringLiteral("ImageMEE_p1next"), QStringLiteral("确定"), {312, 248, 54, 23});
    // No button shows until the server's answer is in.
    for (TImageMEE* button : {ImageMEEUpd, ImageMEE_yh, ImageMEE_p1next}) button->hide();
    connect(ImageMEEUpd, &TImageMEE::clicked, this, [this] { ImageMEEUpdClick(); });
    connect(ImageMEE_yh, &TImageMEE::clicked, this, [this] { ImageMEE_yhClick(); });
    connect(ImageMEE_p1next, &TImageMEE::clicked, this, [this] { ImageMEE_p1nextClick(); });

    // One bar per download index 0 to 3; a 0-to-0 range shows Qt's busy look until a maximum
    // arrives.
    for (int part = 0; part < 4; ++part) {
        ProgressBars[part] = new QProgressBar(this);
        ProgressBars[part]->setObjectName(QStringLiteral("ProgressBar%1").arg(part));
        ProgressBars[part]->setRange(0, 0);
        ProgressBars[part]->hide();
    }
}

void TfrmStartStep::bindDownloads() {
    ToolHttpGetEx.clock = session().clock;
    // One thread, with FromBreakpoint off, for both downloads.
    ToolHttpGetEx.ThreadCount = 1;
    ToolHttpGetEx.FromBreakpoint = false;
    ToolHttpGetEx.OnProgress = [this](THttpGetEx*, qint64 position, qint64 max, int index) {
        ToolHttpGetExProgress(position, max, index);
    };
    ToolHttpGetEx.OnComplete = [this](THttpGetEx*) { ToolHttpGetExComplete(); };
    ToolHttpGetEx.OnError = [this](THttpGetEx*) { ToolHttpGetExError(); };
    refuseAnnouncedOver(ToolHttpGetEx, selfupdate::kToolArchiveCap);

    SignatureHttpGetEx.clock = session().clock;
    SignatureHttpGetEx.ThreadCount = 1;
    SignatureHttpGetEx.FromBreakpoint = false;
    SignatureHttpGetEx.OnComplete = [this](THttpGetEx*) { signatureFetched(); };
    // The signature download has no retries: its first error refuses the update.
    SignatureHttpGetEx.OnError = [this](THttpGetEx*) {
        refuseUpdate(QStringLiteral("no signature could be fetched"));
    };
    refuseAnnouncedOver(SignatureHttpGetEx, selfupdate::kSignatureFileCap);
}

// The server announces the size before any byte of the body: a file over its cap is not
// fetched at all.
void TfrmStartStep::refuseAnnouncedOver(THttpGetEx& download, qint64 cap) {
    // A size equal to the cap passes; one byte more stops the download and refuses the update.
    download.OnGetFileSize = [this, cap](THttpGetEx* sender, qint64 size) {
        if (size <= cap) return;
        sender->Stop();
        // The retry schedule ends here as it does in finishUpdate.
        downloadRetries.finish();
        refuseUpdate(QStringLiteral("%1 announced with %2 bytes, more than %3")
                         .arg(sender->URL)
                         .arg(size)
                         .arg(cap));
    };
}

void TfrmStartStep::showEvent(QShowEvent* event) {
    WizardPage::showEvent(event);
    // A show the system sends on its own, such as a restore, starts no second check.
    if (!event->spontaneous()) FormShow();
}

void TfrmStartStep::FormShow() {
    // toolState goes back to Checking, so closing meanwhile asks about cancelling the check.
    tmrToolThread.start(session().clock.scaled(kCheckDelay));
    toolState = Checking;
    updateFinished = false;
}

// The work folders are emptied aside: a run that never quit may have left a whole
// package in them.
void TfrmStartStep::tmrToolThreadTimer() {
    tmrToolThread.stop();
    shell::runAside(
        this,
        [] {
            // Runs off the window's thread; its outcome is ignored and the check follows either
            // way.
            shell::resetWorkFolders();
            return true;
        },
        [this](bool) {
            // A way out taken meanwhile has ended the tool.
            if (!session().quitFlag) CheckToolVersion();
        });
}

// The server is asked aside; its answer comes back to ShowToolCheckResult.
void TfrmStartStep::CheckToolVersion() {
    // After a tool update failed in this session the server is not asked, and the page shows the
    // no-newer answer.
    if (session().toolUpdateJustFailed) return ShowToolCheckResult(net::answer::kNothingNewer);
    const net::ServerAddress server = net::serverAddress(net::ServerRole::Upgrade);
    const QString path = QStringLiteral("/port/UpgradeTools/?vnum=%1")
                             .arg(selfupdate::shortVersionText(session().toolFileVersion));
    const auto deadline = session().clock.scaled(kHeaderDeadline);
    shell::runAside(
        this, [server, path, deadline] { return net::askServer(server, path, deadline); },
        [this, server](const net::ServerReply& reply) {
            // A failed reply is only logged; the shown result still comes from toolAnswer on the
            // body.
            if (reply.failure)
                qCWarning(lcToolCheck).noquote() << "server:" << reply.failure->text();
            const int result = net::answer::toolAnswer(reply.body);
            // Only kFollows fills archiveUrl, and only kFollows shows the update button that
            // downloads from it.
            if (result == net::answer::kFollows)
                archiveUrl = net::serverUrl(server, QStringLiteral("/upload/UpgradeTools/tmp.rar"));
            ShowToolCheckResult(result);
        });
}

void TfrmStartStep::ShowToolCheckResult(int result) {
    toolCheckResult = result;
    if (toolCheckResult == net::answer::kFollows) {
        ImageMEEUpd->show();
        ImageMEE_yh->show();
        lbClose->setText(kOfferText);
        lbNotice->setText(QStringLiteral("请注意，您在升级前无法再继续使用旧版本。"));
        toolState = UpdateOffered;
    } else {
        ImageMEEUpd->hide();
        ImageMEE_yh->hide();
        ImageMEE_p1next->show();
        // Any result meansNoNewerTool rejects, a failed query included, gets the text about the
        // network.
        lbClose->setText(
            net::answer::meansNoNewerTool(toolCheckResult)
                ? QStringLiteral("无在线升级工具最新版本，请选择【确定】以进行下一步操作！")
                : QStringLiteral("查询没有得到回应，请检查您的网络！"));
        lbNotice->setText(kKeepPhoneAwayText);
        // With this state, closing asks whether to leave an unfinished upgrade.
        toolState = AnswerShownOrDownloading;
    }
    // The marquee and the bar go in both branches.
    Image_PMD->hide();
    Image_processbar->hide();
    Image_processborder->hide();
}

void TfrmStartStep::ImageMEEUpdClick() {
    ImageMEEUpd->hide();
    ImageMEE_yh->hide();
    ImageMEE_p1next->hide();
    Image_processbar->show();
    Image_processborder->show();
    lbpencent->show();
    Label1->show();
    lbClose->setText(QStringLiteral("正在下载在线升级工具升级包"));
    lbNotice->setText(QStringLiteral("1、") + kKeepPhoneAwayText);
    lbNotice->show();
    lpjinggao->show();
    // The schedule and the percent begin before the first try so its failure and progress count.
    downloadRetries.begin();
    shownPercent.begin();
    downloading = true;
    toolState = AnswerShownOrDownloading;
    startArchiveDownload();
    // The first try uses StartGet; later tries use RestartGet.
    ToolHttpGetEx.StartGet();
}

void TfrmStartStep::startArchiveDownload() {
    ToolHttpGetEx.URL = archiveUrl;
    // Both URL and file name are set again on each try.
    ToolHttpGetEx.FileName = toolFolder() + QStringLiteral("tmp.rar");
}

void TfrmStartStep::ToolHttpGetExProgress(qint64 position, qint64 max, int index) {
    // Indices outside 0 to 3 get no bar but still feed the percent below.
    if (index >= 0 && index < 4) {
        ProgressBars[index]->setMaximum(static_cast<int>(std::min<qint64>(max, INT_MAX)));
        ProgressBars[index]->setValue(static_cast<int>(std::min<qint64>(position, INT_MAX)));
    }
    // A try after a failure begins the archive again; the bar stays where it was.
    const auto percent = shownPercent.afterProgress(position, max, index);
    if (!percent) return;
    Image_processbar->resize(static_cast<int>(*percent * Image_processborder->width() / 100),
                             Image_processbar->height());
    lbpencent->setText(QString::number(*percent));
    emit progressShown(static_cast<int>(*percent));
}

void TfrmStartStep::ToolHttpGetExComplete() {
    // The size on disk is checked against the cap as well, whatever size was announced.
    const qint64 received = QFileInfo(toolFolder() + QStringLiteral("tmp.rar")).size();
    if (received > selfupdate::kToolArchiveCap)
        return refuseUpdate(QStringLiteral("an archive of %1 bytes received, more than %2")
                                .arg(received)
                                .arg(selfupdate::kToolArchiveCap));
    fetchSignature();
}

// Downloaded code runs only under a valid signature: fetch it and check it.
void TfrmStartStep::fetchSignature() {
    // The signature is fetched from the archive URL plus ".sig" and saved beside the archive.
    SignatureHttpGetEx.URL = archiveUrl + QStringLiteral(".sig");
    SignatureHttpGetEx.FileName = toolFolder() + QStringLiteral("tmp.rar.sig");
    SignatureHttpGetEx.StartGet();
}

// The archive is hashed whole: aside, so that a large one never holds the window.
void TfrmStartStep::signatureFetched() {
    const QString archive = toolFolder() + QStringLiteral("tmp.rar");
    // The key is read here and copied into the work done aside.
    const QByteArray publicKey = signing::vendorPublicKey();
    shell::runAside(
        this,
        [archive, publicKey] {
            return signing::checkUpdateSignature(archive, archive + QStringLiteral(".sig"),
                                                 publicKey);
        },
        [this](const platform::Status& signedUpdate) {
            // A failed check passes its own text as the refusal reason.
            if (!signedUpdate) return refuseUpdate(signedUpdate.failure().text());
            finishUpdate();
        });
}

void TfrmStartStep::finishUpdate() {
    // Set first, so a later error or refusal shows no second warning.
    updateFinished = true;
    downloadRetries.finish();
    lbpencent->setText(QStringLiteral("100"));
    emit progressShown(100);
    lbClose->setText(QStringLiteral("在线升级工具升级包下载完成，即将重启软件！"));
    ImageMEE_close->setEnabled(false);
    // With quitFlag set, closing the window no longer returns to the welcome page.
    session().quitFlag = true;
    // The page keeps showing its text while it waits.
    QTimer::singleShot(session().clock.scaled(kRestartNoticeTime), Qt::PreciseTimer, this,
                       [this] { startRellickAndEnd(); });
}

void TfrmStartStep::startRellickAndEnd() {
    // Started from the executable's folder but in the program folder, so the relative Tool_Temp
    // names match toolFolder().
    const bool started =
        session().processes.startDetached(platform::executableFolder() + QStringLiteral("rellick"),
                                          {QStringLiteral("x"), QStringLiteral("Tool_Temp/tmp.rar"),
                                           QStringLiteral("-oTool_Temp/data")},
                                          platform::programFolder());
    // Without rellick nothing would install the update or start a tool again.
    if (!started) {
        session().dialogs.showWarning(kCaption, kFailedText);
        // Ends the page with ToolNotInstalled, after a warning.
        return end(shell::PageOutcome::ToolNotInstalled);
    }
    // A normal end: the archive stays in Tool_Temp for rellick.
    shell::endNormally(session());
}

// A failed try starts again after a pause, so that a network that blinks for a moment does
// not use up every try.
void TfrmStartStep::ToolHttpGetExError() {
    // The lambda runs for each new try; false means no try is left.
    const bool tryingAgain = downloadRetries.afterFailure([this] {
        toolState = AnswerShownOrDownloading;
        startArchiveDownload();
        ToolHttpGetEx.RestartGet();
    });
    if (!tryingAgain) failUpdateForGood();
}

void TfrmStartStep::failUpdateForGood() {
    // The lost bar shows each time; the warning and the quit only once.
    showDownloadLost();
    if (updateFinished) return;
    // A failed download quits, while a refused update restarts the old tool instead.
    session().quitFlag = true;
    updateFinished = true;
    session().dialogs.showWarning(kCaption, kFailedText);
    shell::QuitSequence(session());
}

// An update without a valid signature, or larger than any tool, is a failed update:
// nothing reaches rellick, and the old tool starts again as after a failed unpack.
void TfrmStartStep::refuseUpdate(const QString& reason) {
    showDownloadLost();
    if (updateFinished) return;
    // Logged before the warning, for the single refusal that acts.
    qCWarning(lcToolCheck).noquote() << "tool update refused:" << reason;
    updateFinished = true;
    session().dialogs.showWarning(kCaption, kFailedText);
    shell::restartTool(session());
}

void TfrmStartStep::showDownloadLost() {
    // Clearing downloading lets isIdle report true once the check is over.
    downloading = false;
    ImageMEE_lost->show();
    Image_processbar->hide();
    Image_processborder->hide();
}

// Confirming the answer ends the page as ToolIsCurrent.
void TfrmStartStep::ImageMEE_p1nextClick() { end(shell::PageOutcome::ToolIsCurrent); }

void TfrmStartStep::ImageMEE_yhClick() { shell::QuitSequence(session()); }

void TfrmStartStep::ImageMEE_closeClick() {
    // During the offer closing quits at once; otherwise the question depends on whether the check
    // is still running.
    if (toolState == UpdateOffered) return shell::QuitSequence(session());
    const QString question = toolState == Checking
                                 ? QStringLiteral("您确定要取消最新软件版本的检查吗？")
                                 : QStringLiteral("升级尚未完成，您确定要退出在线升级工具吗？");
    if (session().dialogs.askOkCancel(kCaption, question)) shell::QuitSequence(session());
}

void TfrmStartStep::closeEvent(QCloseEvent* event) {
    event->accept();
    // Without quitFlag, as when nothing has ended the tool, closing returns to the welcome page.
    if (!session().quitFlag) shell::returnToWelcomeOnTheWayOut(session());
}

TImageMEE* TfrmStartStep::forwardButton() const {
    // The update button while the offer shows, the confirm button otherwise.
    return toolState == UpdateOffered ? ImageMEEUpd : ImageMEE_p1next;
}

bool TfrmStartStep::isIdle() const { return toolState != Checking && !downloading; }

// An offer exists only in UpdateOffered: the offer text with the decline button.
std::optional<shell::WizardPage::Offer> TfrmStartStep::offer() const {
    if (toolState != UpdateOffered) return std::nullopt;
    return Offer{lbClose->text(), ImageMEE_yh};
}

QString TfrmStartStep::toolFolder() const {
    // Tool_Temp in the program folder, ending with '/'.
    return platform::programFolder() + QStringLiteral("Tool_Temp/");
}
