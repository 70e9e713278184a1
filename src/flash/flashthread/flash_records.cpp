/*
 * Fills the library records of one flash run from the prepared flash state and the flash thread's
 * callbacks. fillFlashRecords zeroes both result records and fills the COM setting, the boot
 * argument and the flash argument. Each filler first value-initialises its record, so every field
 * not set here is zero. The boot argument keeps the address of bootResult's stage word, so the
 * records must stay in place while the library uses them.
 */
#include "flash_records.h"

#include "chiplib/meta_api.h"

namespace flash {
namespace {

void fillComSetting(brom::ComSetting& com, const FlashSettings& settings) {
    com = {};
    // Only the port is set, and the cast keeps only the low 8 bits of comPort.
    com.port = static_cast<std::uint8_t>(settings.comPort);
}

void fillBootArgument(brom::BootArgument& boot, brom::BootResult& bootResult,
                      const FlashSettings& settings, const FlashCallbacks& callbacks) {
    boot = {};
    boot.startCommandRetryCount = static_cast<std::uint32_t>(settings.startCommandRetryCount);
    boot.comInit = callbacks.comInit;
    boot.comInitContext = callbacks.context;
    boot.bootRomStage = callbacks.bootRomStage;
    // fillFlashRecords zeroes bootResult before this call, so the stage word starts at 0.
    boot.bootRomStageContext = &bootResult.bootStage;
    boot.speedUp = settings.speedUp ? 1 : 0;
    boot.authHandle = settings.authHandle;
    // Both challenge entries come from the meta library and get the thread as their context.
    boot.challengeEntry1 = meta::challengeEntry1();
    boot.challengeContext1 = callbacks.context;
    boot.challengeEntry2 = meta::challengeEntry2();
    boot.challengeContext2 = callbacks.context;
    boot.emiBank0 = settings.emiBanks[0].pointer();
    boot.emiBank1 = settings.emiBanks[1].pointer();
    boot.daHandle = settings.daHandle;
    boot.daStart = callbacks.stageStart;
    boot.daStartContext = callbacks.context;
    boot.daProgress = callbacks.byteProgress;
    boot.daProgressContext = callbacks.context;
    boot.daReport = callbacks.daReport;
    boot.daReportContext = callbacks.context;
    boot.preProcess = callbacks.notice;
    boot.preProcessContext = callbacks.context;
    boot.fullSyncCount = settings.fullSyncCount;
    boot.nandAccess = settings.nandAccess.pointer();
}

void fillFlashArgument(brom::FlashArgument& flash, const FlashPreparation& prepared,
                       const FlashCallbacks& callbacks) {
    const FlashSettings& settings = prepared.settings;
    // currentNode is dereferenced without a check, so ReadFlashSettings must have set it first.
    const MultiLoadNode& node = *prepared.currentNode;
    void* const context = callbacks.context;
    flash = {};
    flash.downloadHandle = node.downloadHandle;
    flash.firmwareStart = callbacks.stageStart;
    flash.firmwareStartContext = context;
    flash.firmwareProgress = callbacks.firmwareProgress;
    flash.firmwareProgressContext = context;
    flash.bootLoaderStart = callbacks.stageStart;
    flash.bootLoaderStartContext = context;
    flash.bootLoaderProgress = callbacks.bootLoaderProgress;
    flash.bootLoaderProgressContext = context;
    flash.postProcessNotice = callbacks.notice;
    flash.postProcessNoticeContext = context;
    flash.parameterStart = callbacks.stageStart;
    flash.parameterStartContext = context;
    flash.parameterProgress = callbacks.percentProgress;
    flash.parameterProgressContext = context;
    const std::array<std::uint32_t, 2> switches = settings.formatSwitches();
    flash.formatSwitch[0] = switches[0];
    flash.formatSwitch[1] = switches[1];
    flash.eraseValidation = settings.eraseValidation ? 1 : 0;
    // imageSetKind is non-zero only when BuildImageList saw the NAND boot loader flag, so a NAND
    // set uses nandFormat and any other set uses norFormat.
    const FormatRange& range =
        settings.imageSetKind != 0 ? settings.nandFormat : settings.norFormat;
    flash.formatStart = range.start;
    flash.formatLength = range.length;
    flash.formatBegin = callbacks.formatStart;
    flash.formatBeginContext = context;
    flash.formatProgress = callbacks.percentProgress;
    flash.formatProgressContext = context;
    flash.formatReport = callbacks.formatReport;
    flash.formatReportContext = context;
    flash.postProcessStart = callbacks.stageStart;
    flash.postProcessStartContext = context;
    flash.postProcessProgress = callbacks.percentProgress;
    flash.postProcessProgressContext = context;
    flash.layoutCheck = settings.layoutCheck ? 1 : 0;
    flash.chipVersionCheck = settings.chipVersionCheck ? 1 : 0;
    // When GPS is disabled, the four pin words still hold whatever the node held.
    flash.gpsEnabled = static_cast<std::uint32_t>(node.gpsEnabled);
    flash.gpsPins[0] = node.gpsPowerPin;
    flash.gpsPins[1] = node.gpsResetPin;
    flash.gpsPins[2] = node.gpsStandbyPin;
    flash.gpsPins[3] = node.gps32kPin;
    flash.valueAt204 = 1;
    flash.valueAt208 = 8000;
}

}  // namespace

void fillFlashRecords(FlashRecords& records, const FlashPreparation& prepared,
                      const FlashCallbacks& callbacks) {
    fillComSetting(records.com, prepared.settings);
    // The result is cleared before fillBootArgument stores the address of its stage word.
    records.bootResult = {};
    fillBootArgument(records.boot, records.bootResult, prepared.settings, callbacks);
    fillFlashArgument(records.flash, prepared, callbacks);
    records.flashResult = {};
}

}  // namespace flash
