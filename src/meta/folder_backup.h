#pragma once

#include "meta/calibration_run.h"
#include "platform/whole_file.h"

namespace meta {

// The named operation that tells which pair of folder save and load calls
// the phone takes: supported (0) the pair with the IMEIs, unsupported the
// legacy pair.
inline constexpr const char* kImeiLocationOperation = "META_MISC_GetIMEILocation_r";

// Which folder call a phone takes, from the named-operation query's answer.
enum class FolderCalls { WithImeis, Legacy, None };
FolderCalls folderCalls(ChipStatus operationQuery);

// Reads the IMEIs, the barcode and the custom item into the phone record
// and has the library save the phone's calibration into the backup folder.
// True when it was saved; the folder then joins writes, still under its
// prepared name.
bool folderBackup(CalibrationRun& run, platform::WholeWrites& writes);

}  // namespace meta
