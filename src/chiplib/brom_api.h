#pragma once

// Binding of the flash (boot-ROM) library libbrom.so, imported by ordinal; its
// ordinals and signatures are the table in chipdefs/brom_ordinals.h.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "chipdefs/brom_ordinals.h"
#include "chipdefs/status_codes.h"
#include "chiplib/ordinal_library.h"

namespace brom {

using chiplib::ChipStatus;
using BromHandle = std::int32_t;

using chiplib::kStopRequest;
using chiplib::status::kBusy;
using chiplib::status::kCheckReload;
using chiplib::status::kDaCheckReload;
using chiplib::status::kDaDamaged;
// The scatter load's refusals that the program shows no message for.
inline constexpr ChipStatus kScatterSilentFirst = chiplib::status::kImageFileMissing;
inline constexpr ChipStatus kScatterSilentLast = chiplib::status::kDuplicateImage;

// Image-set property bits of bromReadImageSetFlags.
inline constexpr std::uint32_t kNandBootLoader = 1u << 0;
inline constexpr std::uint32_t kSecureRoAllowed = 1u << 1;
inline constexpr std::uint32_t kCustParaAllowed = 1u << 2;

// Image record: name at 0, file path at 80, image index at 340.
struct ImageRecord {
    char name[80] = {};
    char path[260] = {};
    std::uint16_t index = 0;
    std::uint8_t rest[10] = {};
};
static_assert(sizeof(ImageRecord) == 352);
static_assert(offsetof(ImageRecord, path) == 80);
static_assert(offsetof(ImageRecord, index) == 340);
inline constexpr int kImageTableCapacity = 20;

// DA check record; begins with the path of the loaded DA file.
struct DaRecord {
    char path[260] = {};
    std::uint8_t rest[252] = {};
};

// COM setting of the flash run.
struct ComSetting {
    std::uint8_t port = 0;
    std::uint8_t padding[3] = {};
    std::uint32_t baudRateIndex = 4;
    std::uint32_t valueAt8 = 0x0FFFFFFF;
    std::uint32_t valueAt12 = 0x0FFFFFFF;
};
static_assert(sizeof(ComSetting) == 16);

// Callbacks of the flash run; the context is handed back unchanged and a
// non-zero result abandons the run.
using StageStartCallback = ChipStatus (*)(void* context);
using ByteProgressCallback = ChipStatus (*)(std::uint8_t percent, std::uint32_t bytes,
                                            std::uint32_t totalBytes, void* context);
using PercentCallback = ChipStatus (*)(std::uint8_t percent, void* context);
using FormatStartCallback = ChipStatus (*)(std::uint32_t nand, std::uint32_t begin,
                                           std::uint32_t length, void* context);
using FormatReportCallback = ChipStatus (*)(const void* report, void* context);
using DaReportCallback = ChipStatus (*)(std::uint32_t value, void* context);
using ComInitCallback = ChipStatus (*)(std::intptr_t comHandle, void* context);
// The two link values go on to bromWriteWords (word writes into the phone).
using BootRomStageCallback = ChipStatus (*)(std::uintptr_t link, std::uintptr_t target,
                                            void* context);

// Boot argument: the documented fields in order, every unlisted byte reserved
// and zero; the constant fields carry their documented values already.
struct BootArgument {
    std::uint32_t valueAt0 = 254;
    std::uint32_t valueAt4 = 254;
    std::uint32_t valueAt8 = 0x0FFFFFFF;
    std::uint32_t startCommandRetryCount = 0;
    ComInitCallback comInit = nullptr;
    void* comInitContext = nullptr;
    BootRomStageCallback bootRomStage = nullptr;
    void* bootRomStageContext = nullptr;  // the boot result's word at offset 4
    std::uint32_t speedUp = 0;
    std::uint32_t reservedAt36[3] = {};
    std::int32_t authHandle = 0;
    void* challengeEntry1 = nullptr;
    void* challengeContext1 = nullptr;
    void* challengeEntry2 = nullptr;
    void* challengeContext2 = nullptr;
    std::uint32_t reservedAt68 = 0;
    const std::uint32_t* emiBank0 = nullptr;  // null when the bank is automatic
    const std::uint32_t* emiBank1 = nullptr;
    std::uint32_t reservedAt80[2] = {};
    BromHandle daHandle = 0;
    StageStartCallback daStart = nullptr;
    void* daStartContext = nullptr;
    ByteProgressCallback daProgress = nullptr;
    void* daProgressContext = nullptr;
    std::uint32_t valueAt108 = 1;
    std::uint8_t reservedAt112[18492 - 112] = {};
    DaReportCallback daReport = nullptr;
    void* daReportContext = nullptr;
    StageStartCallback preProcess = nullptr;
    void* preProcessContext = nullptr;
    std::uint32_t reservedAt18508[2] = {};
    std::uint8_t fullSyncCount = 0;
    std::uint8_t reservedAt18517[7] = {};
    std::uint32_t valueAt18524 = 8;
    std::uint32_t reservedAt18528 = 0;
    const std::uint32_t* nandAccess = nullptr;  // null when automatic
    std::uint8_t reservedAt18536[18672 - 18536] = {};
};

// Boot result: the library sets the boot stage word at offset 4.
struct BootResult {
    std::uint32_t valueAt0 = 0;
    std::uint32_t bootStage = 0;
    std::uint8_t rest[2896] = {};
};
static_assert(sizeof(BootResult) == 2904);
static_assert(offsetof(BootResult, bootStage) == 4);

// Flash argument: the documented fields in order, every unlisted byte zero.
struct FlashArgument {
    BromHandle downloadHandle = 0;
    std::uint32_t reservedAt4[2] = {};
    StageStartCallback firmwareStart = nullptr;
    void* firmwareStartContext = nullptr;
    ByteProgressCallback firmwareProgress = nullptr;
    void* firmwareProgressContext = nullptr;
    StageStartCallback bootLoaderStart = nullptr;
    void* bootLoaderStartContext = nullptr;
    ByteProgressCallback bootLoaderProgress = nullptr;
    void* bootLoaderProgressContext = nullptr;
    StageStartCallback postProcessNotice = nullptr;
    void* postProcessNoticeContext = nullptr;
    std::uint32_t reservedAt52[15] = {};
    StageStartCallback parameterStart = nullptr;
    void* parameterStartContext = nullptr;
    PercentCallback parameterProgress = nullptr;
    void* parameterProgressContext = nullptr;
    std::uint32_t formatSwitch[2] = {};
    std::uint32_t eraseValidation = 0;
    std::uint32_t formatStart = 0;
    std::uint32_t formatLength = 0;
    std::uint32_t reservedAt148 = 0;
    FormatStartCallback formatBegin = nullptr;
    void* formatBeginContext = nullptr;
    PercentCallback formatProgress = nullptr;
    void* formatProgressContext = nullptr;
    FormatReportCallback formatReport = nullptr;
    void* formatReportContext = nullptr;
    StageStartCallback postProcessStart = nullptr;
    void* postProcessStartContext = nullptr;
    PercentCallback postProcessProgress = nullptr;
    void* postProcessProgressContext = nullptr;
    std::uint32_t layoutCheck = 0;
    std::uint32_t chipVersionCheck = 0;
    std::uint32_t reservedAt200 = 0;
    std::uint32_t valueAt204 = 1;
    std::uint16_t valueAt208 = 8000;
    std::uint16_t reservedAt210 = 0;
    std::uint32_t gpsEnabled = 0;
    std::uint32_t gpsPins[4] = {};  // power, reset, standby, 32 kHz
    std::uint32_t reservedAt232[5] = {};
};

struct FlashResult {
    std::uint8_t bytes[1564] = {};
};
static_assert(sizeof(FlashResult) == 1564);

// Where addresses are 32 bits wide the records have their documented sizes.
static_assert(sizeof(void*) != 4 || sizeof(BootArgument) == 18672);
static_assert(sizeof(void*) != 4 || sizeof(FlashArgument) == 252);
static_assert(offsetof(BootArgument, comInit) == 16);
static_assert(sizeof(void*) != 4 || offsetof(FlashArgument, firmwareStart) == 12);

// Loads libbrom.so from folder and resolves every ordinal the program uses;
// false with the library's name in *missingLibrary.
bool bindBromLibrary(const QString& folder, QString* missingLibrary);
void unbindBromLibrary();
// Module handle of the loaded library (for the USB port library's read hook).
void* bromModuleHandle();

// The table's rows as types, and the library that holds them.
struct BromRows {
    KESTRUP_BROM_ORDINALS(KESTRUP_ORDINAL_ROW)
};
chiplib::OrdinalLibrary& bromLibrary();

// The typed wrappers: one per row of the table, named as the row and typed by
// its signature.
#define KESTRUP_BROM_FORWARDER(ordinal, name, signature) \
    KESTRUP_ORDINAL_FORWARDER(BromRows, bromLibrary, name)
KESTRUP_BROM_ORDINALS(KESTRUP_BROM_FORWARDER)
#undef KESTRUP_BROM_FORWARDER

}  // namespace brom
