#pragma once

// Tests run without a display and with the product's fixed waits scaled
// down, however the runner starts them; programs they start inherit both.
// Call before the application object is made.
void setTestEnvironmentDefaults();
