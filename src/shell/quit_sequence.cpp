#include "quit_sequence.h"

#include <QCoreApplication>

#include "platform/file_ops.h"
#include "platform/program_folder.h"
#include "shell/session.h"

namespace shell {

void resetWorkFolders() {
    const QString home = platform::programFolder();
    platform::deleteTree(home + QStringLiteral("Tool_Temp"));
    platform::createFolder(home + QStringLiteral("Tool_Temp"));
    platform::createFolder(home + QStringLiteral("Tool_Temp/data"));
    platform::deleteTree(platform::packageFolder());
    platform::createFolder(platform::packageFolder());
}

void QuitSequence(Session& session) {
    session.quitFlag = true;
    resetWorkFolders();
    closeAndEndProcess(session);
}

void closeAndEndProcess(Session& session) {
    if (QWidget* mainWindow = session.page(PageId::Main)) mainWindow->close();
    session.terminateProcess(0);
}

void endNormally(Session& session) {
    if (QWidget* mainWindow = session.page(PageId::Main)) mainWindow->close();
    QCoreApplication::exit(0);
}

}  // namespace shell
