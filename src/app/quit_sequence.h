#pragma once

#include <functional>

namespace shell {

// Empties the work folders: Tool_Temp (with Tool_Temp/data) and Temp are
// deleted and created again. Never reports an error.
void resetWorkFolders();

// Quit flag, work-folder reset, close of the main window, end of the process
// with exit code 0.
void QuitSequence();

// Ends the process at once; tests replace it to observe the end.
using ProcessTerminator = std::function<void(int exitCode)>;
void setProcessTerminator(ProcessTerminator terminator);
void terminateProcess(int exitCode);

}  // namespace shell
