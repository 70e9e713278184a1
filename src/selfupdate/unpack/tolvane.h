#pragma once

// Unpacks the downloaded tool update Tool_Temp/tmp.rar of the program folder into
// Tool_Temp/data. True when the archive is signed with the update key, passes the archive
// vetting and held the marker file "flag"; otherwise it shows the failure warning itself and
// returns false. Imported by rellick at load time, by this unmangled name.
extern "C" __attribute__((visibility("default"))) bool Tolvane();
