#include "quit_sequence.h"

#include <QCoreApplication>
#include <QDebug>

#include "platform/file_ops.h"
#include "platform/program_folder.h"
#include "shell/session.h"

namespace shell {
namespace {

// Long enough for a META call under way to return: the worker looks at its
// stop request between calls.
constexpr std::chrono::milliseconds kPhoneReleaseLimit{10000};

}  // namespace

void resetWorkFolders() {
    const QString home = platform::programFolder();
    platform::deleteTree(home + QStringLiteral("Tool_Temp"));
    platform::createFolder(home + QStringLiteral("Tool_Temp"));
    platform::createFolder(home + QStringLiteral("Tool_Temp/data"));
    platform::deleteTree(platform::packageFolder());
    platform::createFolder(platform::packageFolder());
}

void releasePhone(Session& session) {
    if (session.workerStopEvent) session.workerStopEvent->set();
    // It frees itself on this thread, so it cannot go while this waits.
    PhoneWorker* worker = session.phoneWorker.load();
    if (!worker) return;
    worker->requestTerminate();
    if (!worker->waitUntilEndedWithin(kPhoneReleaseLimit))
        qWarning() << "the phone worker did not end in time; the phone may stay in META mode";
}

void QuitSequence(Session& session) {
    session.quitFlag = true;
    releasePhone(session);
    resetWorkFolders();
    closeAndEndProcess(session);
}

void closeAndEndProcess(Session& session) {
    if (QWidget* mainWindow = session.page(PageId::Main)) mainWindow->close();
    session.terminateProcess(0);
}

void endNormally(Session& session) {
    releasePhone(session);
    if (QWidget* mainWindow = session.page(PageId::Main)) mainWindow->close();
    QCoreApplication::exit(0);
}

}  // namespace shell
