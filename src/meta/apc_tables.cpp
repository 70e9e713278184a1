/*
 * Reads, writes, saves and loads the phone's APC tables one band at a time through the META
 * library. Each band is one step of the run, and the walk ends at the first step that returns
 * false. The newer format also carries the apcSecond and apcThird arrays.
 */
#include "apc_tables.h"

#include "meta/call_timeouts.h"

namespace meta {
namespace {

template <typename BandCall>
void eachBand(CalibrationRun& run, BandCall&& call) {
    // The band is passed twice: as the library's int32 band number and as the size_t index into
    // the PhoneRecord arrays.
    for (std::int32_t band = 0; band < kBands; ++band)
        if (!run.step([&] { return call(band, static_cast<std::size_t>(band)); })) return;
}

// The library's own status of a save or load is not kept, only whether all
// bands went through.
template <typename BandCall>
void eachBandAllOrNothing(CalibrationRun& run, BandCall&& call) {
    eachBand(run, call);
    // One failed band overwrites lastResult with kStepRefused, so the caller sees a single status
    // for the whole save or load.
    if (!run.ok()) run.phone.lastResult = kStepRefused;
}

}  // namespace

ChipStatus probeApcFormat(const CalibrationRun& run, std::uint32_t firstTimeoutMs,
                          std::uint32_t secondTimeoutMs) {
    // The second timeout is used only when the first probe returns nonzero; a zero on the first
    // call returns at once.
    const ChipStatus first = metaProbeApcFormat(run.h, firstTimeoutMs);
    if (first == 0) return first;
    return metaProbeApcFormat(run.h, secondTimeoutMs);
}

void readApcTables(CalibrationRun& run, bool newer) {
    PhoneRecord& p = run.phone;
    eachBand(run, [&](std::int32_t band, std::size_t i) {
        // Older-format reads return without a pause; only newer-format reads wait after each band.
        if (!newer)
            return appReadApcOlder(run.h, band, kRecordTimeoutMs, &p.apcLevel[i], &p.apcTable[i]);
        const ChipStatus status = appReadApcNewer(run.h, band, kRecordTimeoutMs, &p.apcLevel[i],
                                                  &p.apcSecond[i], &p.apcThird[i], &p.apcTable[i]);
        run.wait(0.5);
        return status;
    });
}

void writeApcTables(CalibrationRun& run, bool newer) {
    const PhoneRecord& p = run.phone;
    eachBand(run, [&](std::int32_t band, std::size_t i) {
        const ChipStatus status =
            newer ? appWriteApcNewer(run.h, band, &p.apcLevel[i], &p.apcSecond[i], &p.apcThird[i],
                                     &p.apcTable[i], kRecordTimeoutMs)
                  : appWriteApcOlder(run.h, band, &p.apcLevel[i], &p.apcTable[i], kRecordTimeoutMs);
        // Each write pauses after its band, whether or not it succeeded, and returns the status
        // afterwards.
        run.wait(0.5);
        return status;
    });
}

void saveApcTables(CalibrationRun& run, bool newer, const char* path) {
    const PhoneRecord& p = run.phone;
    eachBandAllOrNothing(run, [&](std::int32_t band, std::size_t i) {
        return newer ? appSaveApcNewer(run.h, band, path, &p.apcLevel[i], &p.apcSecond[i],
                                       &p.apcThird[i], &p.apcTable[i])
                     : appSaveApcOlder(run.h, band, path, &p.apcLevel[i], &p.apcTable[i]);
    });
}

void loadApcTables(CalibrationRun& run, bool newer, const char* path) {
    PhoneRecord& p = run.phone;
    // A load fills the PhoneRecord arrays, so a failure midway leaves the earlier bands loaded and
    // the later ones as they were.
    eachBandAllOrNothing(run, [&](std::int32_t band, std::size_t i) {
        return newer ? appLoadApcNewer(run.h, band, path, &p.apcLevel[i], &p.apcSecond[i],
                                       &p.apcThird[i], &p.apcTable[i])
                     : appLoadApcOlder(run.h, band, path, &p.apcLevel[i], &p.apcTable[i]);
    });
}

}  // namespace meta
