/*
 * Builds the welcome page, which is also the main window, and prepares the session each time the
 * program shows it: it writes the agent and auth file paths into Kestrup.ini, makes the worker
 * stop event once and runs the library start-up. A forced close asks first unless the session is
 * already quitting. A stop-worker event starts a stopper thread that stops the worker, marks the
 * session and posts a stop-worker event back, which then finds workerStopped set and ends the
 * round.
 */
#include "frmmain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLoggingCategory>

#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "shell/artwork.h"
#include "shell/quit_sequence.h"
#include "shell/session.h"
#include "shell/wizard_flow.h"

Q_LOGGING_CATEGORY(lcWizard, "kestrup.wizard")

TfrmMain::TfrmMain(shell::Session& session)
    : WizardPage(session, QStringLiteral("frmMain"), QStringLiteral("在线升级"), {439, 306}) {
    addIcon(QStringLiteral("Image_phone"), artwork::phonePicture(QSize(44, 76)), {30, 64});
    lbCaption1 = addLabel(QStringLiteral("lbCaption1"), QStringLiteral("欢迎使用ZEL在线升级工具"),
                          {92, 72, 330, 28}, 19, true);
    addIcon(QStringLiteral("Image_alert"), artwork::icon(artwork::Icon::Warning), {92, 124});
    Label1 = addLabel(QStringLiteral("Label1"), QStringLiteral("请暂时不要将手机连接到电脑上。"),
                      {116, 123, 300, 20});
    addIcon(QStringLiteral("Image_star"), artwork::icon(artwork::Icon::Star), {92, 156});
    Label2 = addLabel(
        QStringLiteral("Label2"),
        QStringLiteral(
            "请注意，进行升级之前，建议您使用Palvix或手机专用存储卡备份手机中的数据和内容（"
            "如通讯录、信息、图片、电影等），以免发生信息丢失。"),
        {116, 155, 300, 72});
    ImageMEE_p1ok =
        addButton(QStringLiteral("ImageMEE_p1ok"), QStringLiteral("开始"), {200, 264, 54, 23});
    connect(ImageMEE_p1ok, &TImageMEE::clicked, this, [this] { ImageMEE_p1okClick(); });
}

void TfrmMain::showExitText() {
    lbCaption1->setText(QStringLiteral("正在退出在线升级工具..."));
    show();
}

void TfrmMain::showEvent(QShowEvent* event) {
    WizardPage::showEvent(event);
    // Only shows the program asks for run FormShow; a spontaneous show from the window system
    // leaves the session as it is.
    if (!event->spontaneous()) FormShow();
}

void TfrmMain::FormShow() {
    writeAgentPaths();
    // Made only once, so a later show keeps the event already made, in whatever state it is.
    if (!session().workerStopEvent)
        session().workerStopEvent = std::make_unique<platform::ManualResetEvent>();
    session().runLibraryStartup();
}

void TfrmMain::writeAgentPaths() {
    // An unwritable settings file goes on: the flash settings read defaults later.
    const QString home = platform::programFolder();
    platform::IniFile settings(home + QStringLiteral("Kestrup.ini"));
    // Each FORM key gets the program folder followed by its file, so bin becomes the program
    // folder plus auth/MTK_AllInOne_DA.bin; a failed write is logged and the next key is still
    // tried.
    for (const auto& [key, file] :
         {std::pair{QStringLiteral("bin"), QStringLiteral("auth/MTK_AllInOne_DA.bin")},
          std::pair{QStringLiteral("AUTH_File"), QStringLiteral("auth/TEST_AUTH_MTK.auth")}})
        if (const platform::Status written =
                settings.writeString(QStringLiteral("FORM"), key, home + file);
            !written)
            qCWarning(lcWizard).noquote() << written.failure().text();
}

void TfrmMain::ImageMEE_p1okClick() { end(shell::PageOutcome::Welcomed); }

void TfrmMain::ImageMEE_closeClick() { shell::QuitSequence(session()); }

void TfrmMain::closeEvent(QCloseEvent* event) {
    stopperThread_.clear();
    // Once quitFlag is set the close goes through without asking.
    if (session().quitFlag) {
        event->accept();
        return;
    }
    if (!session().dialogs.askOkCancel(QStringLiteral("在线升级"),
                                       QStringLiteral("您确定要强行关闭在线升级工具吗？"))) {
        event->ignore();
        return;
    }
    event->accept();
    shell::QuitSequence(session());
}

void TfrmMain::customEvent(QEvent* event) {
    if (event->type() == shell::WayOutEvent::kType) return showExitText();
    if (event->type() != shell::StopWorkerEvent::kType) return WizardPage::customEvent(event);
    // The stopper's own posted event arrives with workerStopped already set, so this return keeps
    // it from starting a second stopper.
    if (session().workerStopped) return;
    startStopperThread();
}

TfrmMain::~TfrmMain() {
    // The QPointer is null when the stopper already finished and deleted itself, so only a live
    // thread is waited on.
    if (!stopperThread_) return;
    stopperThread_->wait();
    delete stopperThread_;
}

void TfrmMain::startStopperThread() {
    // Held here on the main thread, where the worker frees itself, so that it
    // cannot go before the stopper has done with it.
    shell::PhoneWorker* worker = session().phoneWorker.load();
    if (worker) worker->hold();
    // The worker is read and held on the main thread; on the stopper thread the stop event is set
    // before the terminate request, and the hold is given back only after the worker has ended.
    QThread* stopper = QThread::create([this, worker] {
        shell::Session& shared = session();
        if (worker) {
            if (shared.workerStopEvent) shared.workerStopEvent->set();
            worker->requestTerminate();
            worker->waitUntilEnded();
            worker->release();
        }
        // Set even when there was no worker, so later stop-worker requests return at once.
        shared.workerStopped = true;
        // Posted rather than called, so the page handles it on its own thread's event loop.
        QCoreApplication::postEvent(this, new shell::StopWorkerEvent(1));
    });
    connect(stopper, &QThread::finished, stopper, &QObject::deleteLater);
    stopperThread_ = stopper;
    stopper->start();
}
