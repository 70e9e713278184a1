#pragma once

namespace shell {

class Session;

// Restarts the tool: quit flag, phone released, work-folder reset, start of toolresart from
// beside the program (it starts kestrup again once this copy has ended), close
// of the main window, end of the process. Main thread only, like the quit
// sequence.
void restartTool(Session& session);

}  // namespace shell
