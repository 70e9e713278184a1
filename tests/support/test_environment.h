#pragma once

// Tests run without a display, with the tool's fixed waits scaled
// down and with a temporary folder and a download folder of their own, however the
// runner starts them; programs they start inherit all four.
// Call before the application object is made.
void setTestEnvironmentDefaults();
