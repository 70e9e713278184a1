#include "quit_sequence.h"

#include <unistd.h>

#include <cstdio>

#include "app/page_registry.h"
#include "app/shell_state.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"

namespace shell {
namespace {

ProcessTerminator& installedTerminator() {
    static ProcessTerminator terminator;
    return terminator;
}

}  // namespace

void resetWorkFolders() {
    const QString home = platform::programFolder();
    platform::deleteTree(home + QStringLiteral("Tool_Temp"));
    platform::createFolder(home + QStringLiteral("Tool_Temp"));
    platform::createFolder(home + QStringLiteral("Tool_Temp/data"));
    platform::deleteTree(home + QStringLiteral("Temp"));
    platform::createFolder(home + QStringLiteral("Temp"));
}

void QuitSequence() {
    state().quitFlag = true;
    resetWorkFolders();
    if (QWidget* mainWindow = page(PageId::Main)) mainWindow->close();
    terminateProcess(0);
}

void setProcessTerminator(ProcessTerminator terminator) {
    installedTerminator() = std::move(terminator);
}

void terminateProcess(int exitCode) {
    if (installedTerminator()) {
        installedTerminator()(exitCode);
        return;
    }
    // Workers may still run; the process ends without waiting for them.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

}  // namespace shell
