#include "shell_state.h"

namespace shell {

ShellState& state() {
    static ShellState shared;
    return shared;
}

void resetState() {
    ShellState& shared = state();
    shared.quitFlag = false;
    shared.workerStopEvent.reset();
    shared.workerStopped = false;
    shared.phoneWorker = nullptr;
}

}  // namespace shell
