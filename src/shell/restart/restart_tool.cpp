/*
 * Runs the quit sequence's steps, starting toolresart detached in the program folder before the
 * process ends, so that toolresart can wait for this copy to go.
 */
#include "restart_tool.h"

#include "platform/program_folder.h"
#include "shell/quit_sequence.h"
#include "shell/session.h"

namespace shell {

void restartTool(Session& session) {
    session.quitFlag = true;
    releasePhone(session);
    resetWorkFolders();
    session.processes.startDetached(platform::executableFolder() + QStringLiteral("toolresart"), {},
                                    platform::programFolder());
    closeAndEndProcess(session);
}

}  // namespace shell
