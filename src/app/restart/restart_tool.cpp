#include "restart_tool.h"

#include "app/quit_sequence.h"
#include "app/session.h"
#include "platform/program_folder.h"

namespace shell {

void restartTool(Session& session) {
    session.quitFlag = true;
    resetWorkFolders();
    session.processes.startDetached(platform::executableFolder() + QStringLiteral("toolresart"), {},
                                    platform::programFolder());
    closeAndEndProcess(session);
}

}  // namespace shell
