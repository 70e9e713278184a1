#pragma once

#include <cstdint>

#include "meta/calibration_run.h"

namespace meta {

// The phone's NVRAM records as the backup and the restore read and write them;
// which items those are is in chipdefs/nvram_items.h.
bool itemPresent(const char* item);

// Record 1 of item, in a fresh buffer of the length the phone reports.
ChipStatus readNvramRecord(MetaHandle h, const char* item, std::uint32_t timeoutMs,
                           NvramRecord* record);
// Writes data as record 1 of item, with its length.
ChipStatus writeNvramData(MetaHandle h, const char* item, std::uint32_t timeoutMs,
                          const NvramRecord& data);
// Writes saved as record 1 of item. The phone's length must be the saved
// one: a shorter saved buffer would be read past its end, a longer one cut.
ChipStatus writeNvramRecord(MetaHandle h, const char* item, std::uint32_t timeoutMs,
                            const NvramRecord& saved);

// The custom item, when the phone has it; 0 when it has none.
ChipStatus readCustomItem(CalibrationRun& run);
// Writes the saved custom item back when the phone has the item and one was saved.
ChipStatus writeCustomItem(CalibrationRun& run);

// Each WLAN item the phone has, in order; the first failure ends the walk.
ChipStatus readWlanItems(CalibrationRun& run);
ChipStatus writeWlanItems(CalibrationRun& run);

}  // namespace meta
