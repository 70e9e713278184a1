#pragma once

// The warning that a tool update failed. Under the autopilot (KESTRUP_AUTOPILOT=1) it is
// answered at once and reported as one line on standard output; otherwise a message box
// asks, with an application made for it when the program has none (rellick is a console
// program).
void showUpdateFailure();
