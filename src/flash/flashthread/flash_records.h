#pragma once

#include "chiplib/brom_api.h"
#include "shell/flash_state.h"

namespace flash {

// The flash thread's answers to the library's callbacks, each given the
// thread as its context (the boot-ROM-stage callback gets the boot result's
// stage word instead).
struct FlashCallbacks {
    brom::StageStartCallback stageStart;
    brom::FormatStartCallback formatStart;
    brom::ByteProgressCallback byteProgress;
    brom::ByteProgressCallback bootLoaderProgress;
    brom::ByteProgressCallback firmwareProgress;
    brom::PercentCallback percentProgress;
    brom::FormatReportCallback formatReport;
    brom::DaReportCallback daReport;
    brom::StageStartCallback notice;
    brom::ComInitCallback comInit;
    brom::BootRomStageCallback bootRomStage;
    void* context;
};

// The four records of one flash run, filled from the prepared flash state.
struct FlashRecords {
    brom::ComSetting com;
    brom::BootArgument boot;
    brom::BootResult bootResult;
    brom::FlashArgument flash;
    brom::FlashResult flashResult;
};

void fillFlashRecords(FlashRecords& records, const FlashPreparation& prepared,
                      const FlashCallbacks& callbacks);

}  // namespace flash
