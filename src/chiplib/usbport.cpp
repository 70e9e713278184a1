/*
 * Binds the USB port library lazily by exported name, one function at a time, and wraps each
 * function so that callers get a status instead of a call through a null address. A mutex-guarded
 * Binding records whether the load was tried and, for each function, whether its symbol was found
 * or missing, so each lookup happens once until resetBinding replaces the Binding. Wrappers of
 * library functions that return bool turn true into 0 and false into 1. The file also holds the
 * chip table that RegisterChipTable passes to the library, and the default filter, device-info and
 * debug-text callbacks.
 */
#include "usbport.h"

#include <QDebug>
#include <memory>
#include <mutex>

#include "platform/program_folder.h"
#include "platform/shared_library.h"

namespace usbport {
namespace {

using std::int32_t;
using std::uint16_t;
using std::uint32_t;

// Indexes both kFunctionNames and Binding::functions, and Count sizes the slot array, so a new
// function needs its name at the same position.
enum class Function {
    InitDetection,
    RegisterChip,
    HookReadFile,
    ChipDescription,
    InitWaitArgs,
    WaitPort,
    DeviceControl,
    Count
};

constexpr const char* kFunctionNames[] = {"Init_USB_ComPort_Detection", "RegisterBBChipInfo",
                                          "HookBromDLLReadFile",        "BBChipType2BBChipDesc",
                                          "Init_Wait_USB_ComPort_Args", "Wait_USB_ComPort",
                                          "Port_DeviceControl"};

enum class SlotState { NotLookedUp, Missing, Found };

struct Slot {
    SlotState state = SlotState::NotLookedUp;
    void* address = nullptr;
};

enum class LibraryState { NotTried, Failed, Loaded };

// Defaults to the executable folder plus the platform file name for USBPort; resetBinding can set
// another path.
struct Binding {
    QString libraryPath =
        platform::executableFolder() + platform::libraryFileName(QStringLiteral("USBPort"));
    LibraryState state = LibraryState::NotTried;
    std::unique_ptr<platform::SharedLibrary> library;
    Slot functions[static_cast<int>(Function::Count)];
};

// Held only during the lookup, not while the library function runs.
std::mutex bindingMutex;

Binding& binding() {
    static Binding state;
    return state;
}

struct Resolved {
    int32_t status;
    void* address;
};

// The five steps every wrapper takes before it calls the function.
Resolved resolve(Function function) {
    // A cached slot answers first, so a found or missing function needs no further work; the
    // library load is tried at most once.
    const std::lock_guard lock(bindingMutex);
    Binding& b = binding();
    Slot& slot = b.functions[static_cast<int>(function)];
    if (slot.state == SlotState::Found) return {0, slot.address};
    if (slot.state == SlotState::Missing) return {kFunctionMissing, nullptr};
    if (b.state == LibraryState::NotTried) {
        b.library = std::make_unique<platform::SharedLibrary>();
        if (!b.library->load(b.libraryPath)) {
            b.state = LibraryState::Failed;
            // Only the slot that started the load is marked Missing, so its later calls answer
            // kFunctionMissing (6), while other functions stop at the Failed test below with
            // kLibraryMissing (5).
            slot.state = SlotState::Missing;
            return {kLibraryMissing, nullptr};
        }
        b.state = LibraryState::Loaded;
    }
    if (b.state == LibraryState::Failed) return {kLibraryMissing, nullptr};
    slot.address = b.library->symbol(kFunctionNames[static_cast<int>(function)]);
    if (!slot.address) {
        slot.state = SlotState::Missing;
        return {kFunctionMissing, nullptr};
    }
    slot.state = SlotState::Found;
    return {0, slot.address};
}

// The function type is given at each call site and must match the library's export; nothing here
// checks it.
template <typename Signature>
Signature* as(void* address) {
    return reinterpret_cast<Signature*>(address);
}

}  // namespace

// Each row gives a type number, a description, a chip code and a suffix of one letter or two
// packed low byte first, such as 'M' | 'D' << 8 for an _MD chip.
const std::array<ChipRow, 40>& chipTable() {
    static const std::array<ChipRow, 40> rows = {{
        {0, "MT6205", 0x6205, 0},
        {1, "MT6205B", 0x6205, 'B'},
        {2, "MT6218", 0x6218, 0},
        {4, "MT6218B", 0x6218, 'B'},
        {5, "MT6219", 0x6219, 0},
        {6, "MT6217", 0x6217, 0},
        {7, "MT6228", 0x6228, 0},
        {8, "MT6227", 0x6227, 0},
        {9, "MT6229", 0x6229, 0},
        {10, "MT6226", 0x6226, 0},
        {11, "MT6226M", 0x6226, 'M'},
        {12, "MT6230", 0x6230, 0},
        {13, "MT6225", 0x6225, 0},
        {14, "MT6268T", 0x6268, 'T'},
        {15, "MT6223", 0x6223, 0},
        {16, "MT6227D", 0x6227, 'D'},
        {17, "MT6226D", 0x6226, 'D'},
        {18, "MT6223P", 0x6223, 'P'},
        {19, "MT6238", 0x6238, 0},
        {20, "MT6235", 0x6235, 0},
        {21, "MT6235B", 0x6235, 'B'},
        {22, "TK6516_MD", 0x7516, 'M' | 'D' << 8},
        {23, "TK6516_AP", 0x7516, 'A' | 'P' << 8},
        {24, "MT6268A", 0x6268, 'A'},
        {25, "MT6516_MD", 0x6516, 'M' | 'D' << 8},
        {26, "MT6516_AP", 0x6516, 'A' | 'P' << 8},
        {27, "MT6239", 0x6239, 0},
        {28, "MT6251T", 0x6251, 'T'},
        {29, "MT6253T", 0x6253, 'T'},
        {30, "MT6268B", 0x6268, 'B'},
        {32, "MT6253", 0x6253, 0},
        {34, "MT6236", 0x6236, 0},
        {37, "MT6252", 0x6252, 0},
        {40, "MT6921", 0x6921, 0},
        {128, "MT6276", 0x6276, 0},
        {129, "MT6251", 0x6251, 0},
        {131, "MT6276M", 0x6276, 'M'},
        {132, "MT6276W", 0x6276, 'W'},
        {254, "AUTO_DETECT", 0x0000, 0},
        {255, "UNKNOWN", 0xFFFF, 0xFFFF},
    }};
    return rows;
}

int32_t Init_USB_ComPort_Detection(int32_t mode, LogCallback log, int32_t valueB, uint8_t valueC) {
    const Resolved r = resolve(Function::InitDetection);
    // A binding failure's status is returned as it is; otherwise the library's own result passes
    // through.
    if (r.status) return r.status;
    return as<int32_t(int32_t, LogCallback, int32_t, uint8_t)>(r.address)(mode, log, valueB,
                                                                          valueC);
}

int32_t RegisterBBChipInfo(uint32_t type, const char* description, uint16_t code, uint16_t suffix) {
    const Resolved r = resolve(Function::RegisterChip);
    if (r.status) return r.status;
    const bool accepted = as<bool(uint32_t, const char*, uint16_t, uint16_t)>(r.address)(
        type, description, code, suffix);
    // The library answers with a bool: true becomes 0 and false becomes 1, a value that differs
    // from the binding's codes 4 to 6.
    return accepted ? 0 : 1;
}

int32_t HookBromDLLReadFile(void* bromModule, uint8_t enable) {
    const Resolved r = resolve(Function::HookReadFile);
    if (r.status) return r.status;
    return as<bool(void*, uint8_t)>(r.address)(bromModule, enable) ? 0 : 1;
}

const char* BBChipType2BBChipDesc(uint32_t type, int32_t* status) {
    const Resolved r = resolve(Function::ChipDescription);
    // status may be null; the caller then cannot tell why the result is nullptr.
    if (status) *status = r.status;
    if (r.status) return nullptr;
    return as<const char*(uint32_t)>(r.address)(type);
}

int32_t Init_Wait_USB_ComPort_Args(PortWaitRecord* record, uint16_t valueA, uint16_t valueB,
                                   const char* chipDescription, uint32_t timeoutMs, uint32_t valueD,
                                   uint32_t valueE, uint32_t valueF, PortFilterCallback filter,
                                   void* filterContext, DeviceInfoCallback deviceInfo,
                                   void* deviceInfoContext, uint32_t valueG, uint32_t valueH) {
    // This is checked before the lookup, so a null record answers kMissingArgument even when the
    // library is absent.
    if (!record) return kMissingArgument;
    const Resolved r = resolve(Function::InitWaitArgs);
    if (r.status) return r.status;
    as<void(PortWaitRecord*, uint16_t, uint16_t, const char*, uint32_t, uint32_t, uint32_t,
            uint32_t, PortFilterCallback, void*, DeviceInfoCallback, void*, uint32_t, uint32_t)>(
        r.address)(record, valueA, valueB, chipDescription, timeoutMs, valueD, valueE, valueF,
                   filter, filterContext, deviceInfo, deviceInfoContext, valueG, valueH);
    // The library function returns nothing, so 0 means only that the function was found and
    // called.
    return 0;
}

int32_t Wait_USB_ComPort(PortWaitRecord* record, void* output, uint32_t* port) {
    if (!record || !output || !port) return kMissingArgument;
    const Resolved r = resolve(Function::WaitPort);
    if (r.status) return r.status;
    return as<int32_t(PortWaitRecord*, void*, uint32_t*)>(r.address)(record, output, port);
}

int32_t Port_DeviceControl(std::intptr_t comHandle, uint32_t code, void* buffer, uint32_t size,
                           uint32_t* returned) {
    if (!buffer || !returned) return kMissingArgument;
    *returned = 0;
    // returned was set to 0 first, so a binding failure still reports 0 bytes.
    const Resolved r = resolve(Function::DeviceControl);
    if (r.status) return r.status;
    const bool answered = as<bool(std::intptr_t, uint32_t, void*, uint32_t, uint32_t*)>(r.address)(
        comHandle, code, buffer, size, returned);
    return answered ? 0 : 1;
}

// The results are ignored: a row the library refuses, or an absent library, is passed over without
// notice.
void RegisterChipTable() {
    for (const ChipRow& row : chipTable())
        RegisterBBChipInfo(row.type, row.description, row.code, row.suffix);
}

int32_t acceptEveryPort(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return chiplib::kPortAccepted;
}

void ignoreDeviceInfo(const char*, uint32_t, uint16_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

// A null half prints as empty; each half is decoded as local 8-bit text before the two are joined.
void forwardDebugText(const char* first, const char* second) {
    qDebug().noquote() << QString::fromLocal8Bit(first ? first : "") +
                              QString::fromLocal8Bit(second ? second : "");
}

// Replacing the whole Binding drops the loaded library and every cached slot, so the next wrapper
// call loads from libraryPath again.
void resetBinding(const QString& libraryPath) {
    const std::lock_guard lock(bindingMutex);
    Binding& b = binding();
    b = Binding{};
    b.libraryPath = libraryPath;
}

}  // namespace usbport
