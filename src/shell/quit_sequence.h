#pragma once

namespace shell {

class Session;

// Empties the work folders: Tool_Temp (with Tool_Temp/data) and Temp are
// deleted and created again. Never reports an error.
void resetWorkFolders();

// A phone left in META mode is not seen by the next start: the phone worker,
// if one runs, is stopped and ends META mode, letting the port go. A phone
// the flash thread has taken over (the worker has ended by then) is left as
// it is. Main thread.
void releasePhone(Session& session);

// Quit flag, phone released, work-folder reset, close of the main window, end of the process
// with exit code 0.
void QuitSequence(Session& session);

// The last steps of a quit: close of the main window, end of the process with
// exit code 0.
void closeAndEndProcess(Session& session);

// A normal end of the tool, without the work-folder reset: the phone released, the main window
// closes and the event loop ends, so the program returns 0.
void endNormally(Session& session);

}  // namespace shell
