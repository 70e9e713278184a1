/*
 * Reads and writes whole NVRAM records over a META handle for the backup and the restore. A read
 * first asks the phone for the item's length and fills a buffer of exactly that size. A checked
 * write compares that length with the saved buffer before sending it. The custom and WLAN helpers
 * skip items the phone lacks and, on write, items left empty, so a restore touches only what a
 * backup read.
 */
#include "nvram_records.h"

#include "chipdefs/nvram_items.h"
#include "meta/call_timeouts.h"

namespace meta {
namespace {

using chiplib::nvram::kCustomItem;
using chiplib::nvram::kWlanItems;

}  // namespace

// A status of 0 means the item exists; any other status counts as absent.
bool itemPresent(const char* item) { return metaItemPresent(item) == 0; }

ChipStatus readNvramRecord(MetaHandle h, const char* item, std::uint32_t timeoutMs,
                           NvramRecord* record) {
    std::int32_t length = 0;
    if (const ChipStatus status = metaRecordLength(item, &length)) return status;
    // A zero or negative length would give an empty buffer, so it is refused before any read.
    if (length <= 0) return kStepRefused;
    NvramRecord buffer(static_cast<std::size_t>(length));
    const NvramReadRequest request{item, 1};
    NvramReadResult result;
    result.length = length;
    result.buffer = buffer.data();
    // The record is replaced only after a successful read; a failed read leaves it as it was.
    if (const ChipStatus status = metaReadRecord(h, timeoutMs, &request, &result)) return status;
    *record = std::move(buffer);
    return 0;
}

ChipStatus writeNvramRecord(MetaHandle h, const char* item, std::uint32_t timeoutMs,
                            const NvramRecord& saved) {
    std::int32_t length = 0;
    if (const ChipStatus status = metaRecordLength(item, &length)) return status;
    // For example, a phone reporting 512 bytes against a 500-byte saved buffer gives kStepRefused
    // and nothing is written.
    if (length <= 0 || static_cast<std::size_t>(length) != saved.size()) return kStepRefused;
    return writeNvramData(h, item, timeoutMs, saved);
}

ChipStatus writeNvramData(MetaHandle h, const char* item, std::uint32_t timeoutMs,
                          const NvramRecord& data) {
    NvramWriteRequest request;
    request.item = item;
    request.length = static_cast<std::int32_t>(data.size());
    request.data = data.data();
    NvramWriteResult result;
    return metaWriteRecord(h, timeoutMs, &request, &result);
}

ChipStatus readCustomItem(CalibrationRun& run) {
    // Cleared first, so an absent item leaves it empty and writeCustomItem then skips it.
    run.phone.customItem.clear();
    if (!itemPresent(kCustomItem)) return 0;
    return readNvramRecord(run.h, kCustomItem, kQueryTimeoutMs, &run.phone.customItem);
}

ChipStatus writeCustomItem(CalibrationRun& run) {
    if (run.phone.customItem.empty() || !itemPresent(kCustomItem)) return 0;
    return writeNvramRecord(run.h, kCustomItem, kQueryTimeoutMs, run.phone.customItem);
}

ChipStatus readWlanItems(CalibrationRun& run) {
    for (std::size_t i = 0; i < kWlanItemCount; ++i) {
        run.phone.wifiItems[i].clear();
        // An absent item stays empty and is skipped rather than failed; a read failure returns at
        // once and later items keep what they held.
        if (!itemPresent(kWlanItems[i])) continue;
        if (const ChipStatus status =
                readNvramRecord(run.h, kWlanItems[i], kQueryTimeoutMs, &run.phone.wifiItems[i]))
            return status;
    }
    return 0;
}

ChipStatus writeWlanItems(CalibrationRun& run) {
    for (std::size_t i = 0; i < kWlanItemCount; ++i) {
        // An empty entry was absent or unread at backup time, so nothing is written for it.
        if (run.phone.wifiItems[i].empty() || !itemPresent(kWlanItems[i])) continue;
        if (const ChipStatus status =
                writeNvramRecord(run.h, kWlanItems[i], kQueryTimeoutMs, run.phone.wifiItems[i]))
            return status;
    }
    return 0;
}

}  // namespace meta
