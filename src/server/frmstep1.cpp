/*
 * Runs the first wizard page of a phone firmware check. After a short delay it launches the phone
 * worker, takes the identity the worker reports as a posted PhoneIdentityEvent and handles it in a
 * second posted IdentityReadyEvent, which sends the version-list query. The answer arrives in
 * OnVersionList and either offers the newer versions or ends with a message; the upgrade button
 * then asks for the package address and leaves the page when one follows. checkState moves from
 * Checking to VersionsOffered or FinalMessage and decides which button goes forward, what closing
 * asks and whether a late list answer is still taken. A long time-out guards the check, and a
 * short repeating poll holds it back while its warning is open.
 */
#include "frmstep1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QUrl>

#include "meta/phone_events.h"
#include "meta/scom.h"
#include "net/server_answer.h"
#include "net/server_query.h"
#include "platform/text_codec.h"
#include "server/firmware_texts.h"
#include "server/release_notes_view.h"
#include "shell/artwork.h"
#include "shell/aside_work.h"
#include "shell/busy_marquee.h"
#include "shell/model_picture.h"
#include "shell/quit_sequence.h"
#include "shell/session.h"
#include "shell/wizard_flow.h"
#include "shell/stop_worker.h"

Q_LOGGING_CATEGORY(lcPhoneCheck, "kestrup.phonecheck")

namespace {

// These durations all pass through the session clock's scaled() before a timer or query uses them.
constexpr auto kWorkerStartDelay = std::chrono::milliseconds(1000);
constexpr auto kCheckTimeout = std::chrono::milliseconds(80000);
// The interval of the repeating poll that holds the time-out back around its warning and then
// re-arms it.
constexpr int kQuietCheckMs = 50;
constexpr auto kQueryDeadline = std::chrono::milliseconds(10000);

const QString kCaption = QStringLiteral("在线升级");
const QString kLeaveQuestion = QStringLiteral("升级尚未完成，您确定要退出在线升级工具吗？");
const QString kNoAnswer = QStringLiteral("查询没有得到回应，请检查您的网络！！");
// The notes view is moved rather than hidden: this rectangle starts at y 364, below the 305 height
// the page is built with, while kNotesShown places it inside the page.
const QRect kNotesHidden(162, 364, 270, 160);
const QRect kNotesShown(162, 92, 270, 160);

// Each query value is percent-encoded, so an identity holding "&", "=" or "*" cannot break the
// query string; "_" stays as it is.
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

TfrmStepOne::TfrmStepOne(shell::Session& session)
    : WizardPage(session, QStringLiteral("frmStepOne"), kCaption, {438, 305}) {
    buildControls();
    bindTimers();
}

// The cancel, finish and back buttons share one rectangle at 344,256, so each state change below
// shows one of them and hides the others there.
void TfrmStepOne::buildControls() {
    lbCaption3 = addLabel(
        QStringLiteral("lbCaption3"),
        QStringLiteral("升级前请确保您的手机电量满格。确认后将手机关机，并将手机连接到电脑。"),
        {192, 58, 208, 48}, 13, true);
    lbCaption2 = addLabel(QStringLiteral("lbCaption2"),
                          QStringLiteral("正在检测连接的手机是否有最新版本软件可以更新"),
                          {194, 136, 225, 32});
    Image_alert = addIcon(QStringLiteral("Image_alert"), artwork::icon(artwork::Icon::Warning),
                          QRect(162, 56, 27, 22));
    Image_notic = addIcon(QStringLiteral("Image_notic"), artwork::icon(artwork::Icon::Notice),
                          QRect(162, 136, 27, 22));
    Image_notic->hide();
    Image_PMD = new BusyMarquee(this);
    Image_PMD->setObjectName(QStringLiteral("Image_PMD"));
    Image_PMD->setGeometry(194, 175, 227, 13);
    lbCaption21 = addLabel(QStringLiteral("lbCaption21"),
                           QStringLiteral("1、不要断开手机与电脑的连接 "), {194, 176, 225, 18});
    lbCaption22 = addLabel(QStringLiteral("lbCaption22"), QStringLiteral("2、手机电池的电量充足"),
                           {194, 200, 225, 18});
    lbCaption21->hide();
    lbCaption22->hide();
    Label1 = addLabel(QStringLiteral("Label1"),
                      QStringLiteral("如检测不到手机设备，您可以尝试按住*键后（PDA机型请按住中间的"
                                     "home键），重新上电或重新插拔USB数据线"),
                      {194, 224, 208, 64});
    lbCaption1 = addLabel(QStringLiteral("lbCaption1"), QStringLiteral("型号:"), {39, 236, 40, 18});
    lbxinghao = addLabel(QStringLiteral("lbxinghao"), QString(), {79, 236, 100, 18});
    stPerVer = addLabel(QStringLiteral("stPerVer"), QStringLiteral("当前版本:"), {9, 262, 70, 18});
    lbbanbenhao = addLabel(QStringLiteral("lbbanbenhao"), QString(), {79, 262, 100, 18});

    ImageMEE_ZEL = new TImageMEE(this);
    ImageMEE_ZEL->setObjectName(QStringLiteral("ImageMEE_ZEL"));
    ImageMEE_ZEL->setGeometry(40, 56, 76, 169);
    const QPixmap phone = artwork::phonePicture({76, 132});
    ImageMEE_ZEL->setPictures(phone, phone);
    ImageMEE_ZEL->setAlignment(Qt::AlignCenter);
    ImageMEE_ZEL->setEnabled(false);

    Cbbchssf = new QComboBox(this);
    Cbbchssf->setObjectName(QStringLiteral("Cbbchssf"));
    Cbbchssf->setGeometry(184, 96, 121, 21);
    Cbbchssf->setEditable(false);
    Cbbchssf->hide();

    ImageMEE_NF =
        addButton(QStringLiteral("ImageMEE_NF"), QStringLiteral("新版特性"), {322, 96, 101, 23});
    ImageMEEUpd =
        addButton(QStringLiteral("ImageMEEUpd"), QStringLiteral("立即升级"), {194, 256, 73, 23});
    ImageMEE_p1cancel =
        addButton(QStringLiteral("ImageMEE_p1cancel"), QStringLiteral("取消"), {344, 256, 54, 23});
    ImageMEE_p1next =
        addButton(QStringLiteral("ImageMEE_p1next"), QStringLiteral("完成"), {344, 256, 54, 23});
    ImageMEEFH =
        addButton(QStringLiteral("ImageMEEFH"), QStringLiteral("返回"), {344, 256, 54, 23});
    // Every button starts hidden; the answer to the version list decides which ones appear.
    for (TImageMEE* button :
         {ImageMEE_NF, ImageMEEUpd, ImageMEE_p1cancel, ImageMEE_p1next, ImageMEEFH})
        button->hide();
    connect(ImageMEE_NF, &TImageMEE::clicked, this, [this] { ImageMEE_NFClick(); });
    connect(ImageMEEUpd, &TImageMEE::clicked, this, [this] { ImageMEEUpdClick(); });
    connect(ImageMEE_p1cancel, &TImageMEE::clicked, this, [this] { ImageMEE_p1cancelClick(); });
    connect(ImageMEE_p1next, &TImageMEE::clicked, this, [this] { ImageMEE_p1nextClick(); });
    connect(ImageMEEFH, &TImageMEE::clicked, this, [this] { ImageMEEFHClick(); });

    lbxtxbb = addLabel(QStringLiteral("lbxtxbb"), QStringLiteral("新版特性:"), {161, 62, 120, 20},
                       13, true);
    lbxtxbb->hide();
    CppWebBrowserXTX = new ReleaseNotesView(this);
    CppWebBrowserXTX->setObjectName(QStringLiteral("CppWebBrowserXTX"));
    // The view starts off the page; ImageMEE_NFClick and ImageMEEFHClick move it in and out.
    CppWebBrowserXTX->setGeometry(kNotesHidden);
}

void TfrmStepOne::bindTimers() {
    // The start delay and the check time-out are minimums; a coarse timer
    // may come up to 5% early.
    for (QTimer* timer : {&tmrThread, &out_Timer, &out_Timer2})
        timer->setTimerType(Qt::PreciseTimer);
    // tmrThread and out_Timer fire once; out_Timer2 repeats every 50 ms until out_Timer2Timer or
    // stopCheckTimers stops it.
    tmrThread.setSingleShot(true);
    connect(&tmrThread, &QTimer::timeout, this, [this] { tmrThreadTimer(); });
    out_Timer.setSingleShot(true);
    connect(&out_Timer, &QTimer::timeout, this, [this] { out_TimerTimer(); });
    out_Timer2.setInterval(kQuietCheckMs);
    connect(&out_Timer2, &QTimer::timeout, this, [this] { out_Timer2Timer(); });
}

void TfrmStepOne::showEvent(QShowEvent* event) {
    WizardPage::showEvent(event);
    // Only a show the program asks for starts a check; a spontaneous show from the window system,
    // such as restoring a minimised window, leaves a running check alone.
    if (!event->spontaneous()) FormShow();
}

void TfrmStepOne::FormShow() {
    // Each show resets the state and starts both the one-second delay before the worker and the
    // 80-second check time-out, both scaled by the session clock.
    tmrThread.start(session().clock.scaled(kWorkerStartDelay));
    checkState = Checking;
    checking = true;
    timeoutShown = false;
    out_Timer.start(session().clock.scaled(kCheckTimeout));
}

void TfrmStepOne::tmrThreadTimer() {
    tmrThread.stop();
    startPhoneWorker();
}

void TfrmStepOne::out_TimerTimer() {
    // The poll starts before the warning, and timeoutShown is set only after showWarning returns;
    // out_Timer2Timer relies on that order to tell an open warning from a closed one.
    out_Timer2.start();
    session().dialogs.showWarning(
        kCaption, QStringLiteral("检测失败，请检查\n1、手机电量是否不足\n2、网络连接状态是否良好\n"
                                 "3、手机与PC机的连接是否良好 "
                                 "确认后再插拔一次手机并选择【确定】重试！\n"));
    timeoutShown = true;
    out_Timer.stop();
}

// Keeps the time-out quiet while its warning is open, then arms it again.
void TfrmStepOne::out_Timer2Timer() {
    out_Timer.stop();
    // Until the warning has returned, each tick only keeps out_Timer stopped. The first tick after
    // that restarts the full time-out, if the check is still running, and stops the poll.
    if (!timeoutShown) return;
    if (checking) out_Timer.start(session().clock.scaled(kCheckTimeout));
    timeoutShown = false;
    out_Timer2.stop();
}

void TfrmStepOne::customEvent(QEvent* event) {
    // Worker results arrive as posted custom events; any other event type goes on to WizardPage.
    if (event->type() == meta::PhoneIdentityEvent::kType)
        return OnPhoneIdentity(static_cast<meta::PhoneIdentityEvent*>(event)->text);
    if (event->type() == meta::IdentityReadyEvent::kType) return OnIdentityReady();
    WizardPage::customEvent(event);
}

void TfrmStepOne::OnPhoneIdentity(const QString& text) {
    // The flag is set to 1 or 0 from the raw text, before the part up to the first "*" is cut off,
    // so a model name anywhere in the text counts.
    session().phones.phoneRecord().dataCopyFlag = firmware::IsDataCopyModel(text) ? 1 : 0;
    identity = firmware::identityOf(text);
    // The rest of the handling runs from a second posted event, in a later turn of the event loop.
    QCoreApplication::postEvent(this, new meta::IdentityReadyEvent);
}

void TfrmStepOne::OnIdentityReady() {
    // Example: identity "ZEL84_V1*2" becomes "ZEL84_V1_2", which gives model code "ZEL84", version
    // "V1_2", versionHead "V1" and versionTail "2".
    identity = firmware::ReplaceAll(identity, QStringLiteral("*"), QStringLiteral("_"));
    const firmware::Split model = firmware::splitAtFirstUnderscore(identity);
    modelCode = model.head;
    const QString version = model.tail;
    const QString modelName = shell::modelNameOf(modelCode);
    lbxinghao->setText(modelName);
    lbbanbenhao->setText(version);
    // The upgrade record starts afresh for each identity; its version is what versionListResult
    // compares the list against.
    upgrade_ = shell::UpgradeRecord();
    upgrade_.modelName = modelName;
    upgrade_.version = version;
    const firmware::Split parts = firmware::splitAtFirstUnderscore(version);
    versionHead = parts.head;
    versionTail = parts.tail;
    shell::showModelPicture(ImageMEE_ZEL, modelName);
    meta::PhoneRecord& phone = session().phones.phoneRecord();
    phone.model = modelCode;
    phone.version = versionTail;
    // The whole identity, not only its version part, goes to the server as vnum.
    QueryVersionList(kPlaceholderImei, modelCode, identity);
}

void TfrmStepOne::OnVersionList(const std::optional<QByteArray>& body) {
    // The owner may have left the check while the server was asked.
    if (checkState != Checking) return;
    listResult = versionListResult(body);
    // A list that follows and holds newer versions is offered. A list that follows with no newer
    // version, and each code named here, ends with the up-to-date message. Any other code ends
    // with the no-answer message.
    switch (listResult) {
        case net::answer::kFollows:
            // A list without any version offers nothing: the phone is up to date.
            if (versionCount == 0)
                showFinalMessage(QStringLiteral("您的软件已为最新版本，暂时无需更新！"));
            else
                offerVersions();
            break;
        case net::answer::kError:
        case 2:
        case net::answer::kNothingNewer:
        case net::answer::kServerPage:
            showFinalMessage(QStringLiteral("您的软件已为最新版本，暂时无需更新！"));
            break;
        default:
            showFinalMessage(kNoAnswer);
    }
}

void TfrmStepOne::offerVersions() {
    // Clearing checking and stopping both timers ends the time-out for good, since out_Timer2Timer
    // re-arms out_Timer only while checking is set.
    checking = false;
    stopCheckTimers();
    setOfferVisible(true);
    ImageMEEUpd->show();
    Image_PMD->hide();
    Image_alert->hide();
    Label1->hide();
    // versionCount counts only the versions newer than the phone's, as filtered in
    // versionListResult.
    lbCaption3->setText(QStringLiteral("发现 %1 个新版本手机软件").arg(versionCount));
    lbCaption2->setText(QStringLiteral("以免手机严重损坏，在手机软件的升级过程中请："));
    checkState = VersionsOffered;
}

void TfrmStepOne::showFinalMessage(const QString& message) {
    checking = false;
    stopCheckTimers();
    // The finish button takes the place of cancel, and forwardButton returns it in this state.
    ImageMEE_p1next->show();
    ImageMEE_p1cancel->hide();
    Image_PMD->hide();
    Image_alert->hide();
    lbCaption2->hide();
    lbCaption3->setText(message);
    Label1->hide();
    checkState = FinalMessage;
}

void TfrmStepOne::stopCheckTimers() {
    out_Timer.stop();
    out_Timer2.stop();
}

// The offer: version list, new features, cancel, notice and precautions.
void TfrmStepOne::setOfferVisible(bool visible) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{ImageMEE_p1cancel, Image_notic, lbCaption21, lbCaption22,
                                         lbCaption3, ImageMEE_NF, Cbbchssf})
        control->setVisible(visible);
}

QString TfrmStepOne::queryPath(const QString& kind, const QString& imei, const QString& model,
                               const QString& vnum, const QString& upvnum) const {
    // Example: kind "file" with model "ZEL84" gives
    // "/port/UpdateFiles/?model=ZEL84&imei=..&vnum=..&upvnum=..&t=file". A "list" query leaves out
    // upvnum, and the kind always comes last.
    QString path = QStringLiteral("/port/UpdateFiles/?model=%1&imei=%2&vnum=%3")
                       .arg(encoded(model), encoded(imei), encoded(vnum));
    if (kind != QStringLiteral("list")) path += QStringLiteral("&upvnum=") + encoded(upvnum);
    return path + QStringLiteral("&t=") + kind;
}

void TfrmStepOne::askServerAside(net::ServerRole role, const QString& path,
                                 std::function<void(const std::optional<QByteArray>&)> answered) {
    // The address and the scaled deadline are taken now and copied into the work lambda, which
    // captures nothing of the page.
    const net::ServerAddress server = net::serverAddress(role);
    const auto deadline = session().clock.scaled(kQueryDeadline);
    shell::runAside(
        this, [server, path, deadline] { return net::askServer(server, path, deadline); },
        [answered = std::move(answered)](const net::ServerReply& reply) {
            // A failure is only logged; answered is called either way with reply.body.
            if (reply.failure)
                qCWarning(lcPhoneCheck).noquote() << "server:" << reply.failure->text();
            answered(reply.body);
        });
}

void TfrmStepOne::QueryVersionList(const QString& imei, const QString& model, const QString& vnum) {
    askServerAside(net::ServerRole::List, queryPath(QStringLiteral("list"), imei, model, vnum),
                   [this](const std::optional<QByteArray>& body) { OnVersionList(body); });
}

int TfrmStepOne::versionListResult(const std::optional<QByteArray>& body) {
    // Any code other than kFollows is returned unchanged and leaves the combobox and versionCount
    // as they were.
    const net::answer::VersionList answer = net::answer::versionListAnswer(body);
    if (answer.code != net::answer::kFollows) return answer.code;
    listText = platform::decodeOutsideText(answer.versions);
    const QStringList listed = firmware::versionsOfList(listText);
    // Versions not newer than the phone's own version never reach the combobox; they are only
    // logged.
    const QStringList versions = firmware::newerVersions(listed, upgrade_.version);
    if (versions.size() < listed.size())
        qCWarning(lcPhoneCheck).noquote()
            << "the list offers versions not newer than the phone's" << upgrade_.version << ":"
            << listed.join(QLatin1Char(' ')) << "; only newer ones are offered";
    versionCount = static_cast<int>(versions.size());
    Cbbchssf->clear();
    // Entries are shown with the marker; chosenVersion removes it, so the server is always sent
    // the version without it.
    for (const QString& version : versions) Cbbchssf->addItem(firmware::MarkTestVersion(version));
    // The first newer version is preselected; if none passed the filter, nothing is selected (-1).
    Cbbchssf->setCurrentIndex(Cbbchssf->count() > 0 ? 0 : -1);
    listText.clear();
    return net::answer::kFollows;
}

QString TfrmStepOne::chosenVersion() const {
    return firmware::UnmarkTestVersion(Cbbchssf->currentText());
}

void TfrmStepOne::ShowVersionNotes(const QString& imei, const QString& model, const QString& vnum) {
    const net::ServerAddress upgrade = net::serverAddress(net::ServerRole::Upgrade);
    const QString path = queryPath(QStringLiteral("upinfo"), imei, model, vnum, chosenVersion());
    // notesUrl keeps the address of the notes; the fetch below uses the same server and path.
    notesUrl = net::serverUrl(upgrade, path);
    const auto deadline = session().clock.scaled(kQueryDeadline);
    shell::runAside(
        this,
        [upgrade, path, deadline, shownIn = thread()] {
            const auto page = net::fetchDocument(upgrade, path, deadline);
            return ReleaseNotesView::readNotes(
                page ? platform::decodeOutsideText(*page) : QString(), shownIn);
        },
        [this](ReleaseNotesView::Notes notes) { CppWebBrowserXTX->showNotes(std::move(notes)); });
}

void TfrmStepOne::QueryPackageUrl(const QString& imei, const QString& model, const QString& vnum) {
    askServerAside(net::ServerRole::Upgrade,
                   queryPath(QStringLiteral("file"), imei, model, vnum, chosenVersion()),
                   [this](const std::optional<QByteArray>& body) {
                       OnPackageUrl(packageUrlResult(body));
                   });
}

int TfrmStepOne::packageUrlResult(const std::optional<QByteArray>& body) {
    const net::answer::PackageAddress answer = net::answer::packageAddressAnswer(body);
    if (answer.code == net::answer::kFollows) {
        // The package version and address are recorded only when the address follows. The version
        // is read from the combobox when the answer arrives.
        upgrade_.packageVersion = chosenVersion();
        upgrade_.packageUrl = answer.address;
    }
    return answer.code;
}

void TfrmStepOne::ImageMEE_NFClick() {
    // The offer controls give way to the notes view and the back button; the notes are fetched
    // again on every click.
    setOfferVisible(false);
    lbxtxbb->show();
    ImageMEEFH->show();
    CppWebBrowserXTX->setGeometry(kNotesShown);
    ShowVersionNotes(kPlaceholderImei, modelCode, identity);
}

void TfrmStepOne::ImageMEEFHClick() {
    lbxtxbb->hide();
    ImageMEEFH->hide();
    CppWebBrowserXTX->setGeometry(kNotesHidden);
    setOfferVisible(true);
}

void TfrmStepOne::ImageMEEUpdClick() {
    // One question at a time: the answer decides where the page goes.
    ImageMEEUpd->setEnabled(false);
    QueryPackageUrl(kPlaceholderImei, modelCode, identity);
}

void TfrmStepOne::OnPackageUrl(int result) {
    // The button is enabled again whatever the answer. Only kFollows leaves the page, with
    // NewerFirmwareFound.
    ImageMEEUpd->setEnabled(true);
    checking = false;
    if (result == net::answer::kFollows) {
        return end(shell::PageOutcome::NewerFirmwareFound);
    }
    stopCheckTimers();
    ImageMEE_p1next->show();
    // Every offer and notes control is hidden, leaving only the message and the finish button.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ImageMEE_p1cancel, Image_PMD, Image_alert, lbCaption2, ImageMEEUpd, ImageMEE_NF,
             Cbbchssf, Image_notic, lbCaption21, lbCaption22, Label1, lbxtxbb, ImageMEEFH})
        control->hide();
    CppWebBrowserXTX->setGeometry(kNotesHidden);
    lbCaption3->show();
    lbCaption3->setText(kNoAnswer);
    checkState = FinalMessage;
}

// The quit sequence sets the worker stop event and waits for the worker to let the phone go.
void TfrmStepOne::ImageMEE_p1nextClick() { shell::QuitSequence(session()); }

void TfrmStepOne::ImageMEE_p1cancelClick() {
    if (session().dialogs.askOkCancel(kCaption, kLeaveQuestion)) shell::QuitSequence(session());
}

void TfrmStepOne::ImageMEE_closeClick() {
    // A finished check quits without asking. While checking, the question is about cancelling the
    // check; after an offer, it is about leaving the tool.
    if (checkState == FinalMessage) return shell::QuitSequence(session());
    const QString question = checkState == Checking
                                 ? QStringLiteral("您确定要取消最新软件版本的检查吗？")
                                 : kLeaveQuestion;
    if (session().dialogs.askOkCancel(kCaption, question)) shell::QuitSequence(session());
}

void TfrmStepOne::closeEvent(QCloseEvent* event) {
    // While the session's quitFlag is set the window closes without a question. Otherwise,
    // cancelling the question keeps the window open, and an accepted close goes through
    // returnToWelcomeOnTheWayOut.
    if (session().quitFlag) return event->accept();
    if (!session().dialogs.askOkCancel(kCaption, QStringLiteral("确认要退出升级工具吗？")))
        return event->ignore();
    event->accept();
    shell::returnToWelcomeOnTheWayOut(session());
}

TImageMEE* TfrmStepOne::forwardButton() const {
    // Upgrade while versions are offered; otherwise finish, also while the check is still running.
    return checkState == VersionsOffered ? ImageMEEUpd : ImageMEE_p1next;
}

bool TfrmStepOne::isIdle() const { return checkState != Checking; }

bool TfrmStepOne::selectOption(const QString& option) {
    // option is taken without the marker and marked like the combobox entries, so "V1u" finds its
    // marked entry. An option that is not listed changes nothing and gives false.
    const int index = Cbbchssf->findText(firmware::MarkTestVersion(option));
    if (index < 0) return false;
    Cbbchssf->setCurrentIndex(index);
    return true;
}

void TfrmStepOne::startPhoneWorker() {
    // The worker is handed this page and a callback that stops both check timers.
    meta::Scom::launch(session(), {this, [this] { stopCheckTimers(); }});
}
