#pragma once

namespace shell {

class Session;

// Restarts the tool: starts toolresart from beside the program, which starts
// kestrup again once this copy has ended, then runs the quit sequence. Main
// thread only, like the quit sequence.
void restartTool(Session& session);

}  // namespace shell
