// Stand-in for the USB port library: watches the bus for a phone that shows
// its port and keeps the chip table the program registers.

#include "chiplib/usbport.h"

#include <QThread>
#include <chrono>
#include <cstring>
#include <map>
#include <string>

#include "core/bus.h"
#include "core/session.h"
#include "core/status.h"
#include "platform/clock.h"

using namespace phonesim;
using std::int32_t;
using std::uint16_t;
using std::uint32_t;

namespace {

const QString kLib = QStringLiteral("usbport");

// What Init_Wait_USB_ComPort_Args leaves in the caller's 72-byte record.
struct WaitArgs {
    uint16_t valueA;
    uint16_t pollMs;
    uint32_t timeoutMs;
    const char* chipDescription;
    usbport::PortFilterCallback filter;
    void* filterContext;
    usbport::DeviceInfoCallback deviceInfo;
    void* deviceInfoContext;
};
static_assert(sizeof(WaitArgs) <= sizeof(usbport::PortWaitRecord));

constexpr uint16_t kPacketSize = 512;

struct Library {
    usbport::LogCallback log = nullptr;
    std::map<uint32_t, std::string> chips;
};

Library& library() {
    static Library state;
    return state;
}

void log(const char* text) {
    if (library().log) library().log("USBPort: ", text);
}

// The chip description of the wait must come from the registered chip table;
// without it the library recognises no phone on the bus.
bool knowsChip(const char* description) {
    if (!description) return false;
    for (const auto& [type, known] : library().chips)
        if (known == description) return true;
    return false;
}

// A plugged phone that shows its port and that the program's filter accepts.
std::optional<int> findPort(const WaitArgs& args) {
    const std::lock_guard lock(libraryLock());
    if (!knowsChip(args.chipDescription)) return std::nullopt;
    for (const PluggedPhone& plugged : pluggedPhones()) {
        Phone phone(plugged.folder);
        if (!phone.showsPort()) continue;
        if (unplugsHere(phone, kLib, "Wait_USB_ComPort")) continue;
        const QByteArray name = QStringLiteral("COM%1").arg(plugged.port).toLatin1();
        if (args.filter &&
            args.filter(name.constData(), plugged.port, 0, 0, 0, 0) != chiplib::kPortAccepted)
            continue;
        if (args.deviceInfo)
            args.deviceInfo(name.constData(), static_cast<uint32_t>(name.size()), kPacketSize, 0, 0,
                            0, 1);
        trace(&phone, kLib, "Wait_USB_ComPort", QStringLiteral("port=%1").arg(plugged.port),
              status::kOk);
        return plugged.port;
    }
    return std::nullopt;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Init_USB_ComPort_Detection(
    int32_t, usbport::LogCallback callback, int32_t, std::uint8_t) {
    const std::lock_guard lock(libraryLock());
    library().log = callback;
    log("detection ready");
    trace(nullptr, kLib, "Init_USB_ComPort_Detection", {}, 0);
    return 0;
}

__attribute__((visibility("default"))) bool RegisterBBChipInfo(uint32_t type,
                                                               const char* description, uint16_t,
                                                               uint16_t) {
    if (!description) return false;
    const std::lock_guard lock(libraryLock());
    // Kept unchanged when registered again, so that descriptions handed out
    // earlier stay valid.
    std::string& known = library().chips[type];
    if (known != description) known = description;
    trace(nullptr, kLib, "RegisterBBChipInfo", QStringLiteral("%1 %2").arg(type).arg(description),
          0);
    return true;
}

__attribute__((visibility("default"))) bool HookBromDLLReadFile(void* bromModule, std::uint8_t) {
    const std::lock_guard lock(libraryLock());
    trace(nullptr, kLib, "HookBromDLLReadFile", {}, bromModule ? 0 : 1);
    return bromModule != nullptr;
}

__attribute__((visibility("default"))) const char* BBChipType2BBChipDesc(uint32_t type) {
    const std::lock_guard lock(libraryLock());
    const auto found = library().chips.find(type);
    return found == library().chips.end() ? nullptr : found->second.c_str();
}

__attribute__((visibility("default"))) void Init_Wait_USB_ComPort_Args(
    usbport::PortWaitRecord* record, uint16_t valueA, uint16_t pollMs, const char* chipDescription,
    uint32_t timeoutMs, uint32_t, uint32_t, uint32_t, usbport::PortFilterCallback filter,
    void* filterContext, usbport::DeviceInfoCallback deviceInfo, void* deviceInfoContext, uint32_t,
    uint32_t) {
    const WaitArgs args{valueA, pollMs,        timeoutMs,  chipDescription,
                        filter, filterContext, deviceInfo, deviceInfoContext};
    *record = usbport::PortWaitRecord{};
    std::memcpy(record->bytes, &args, sizeof args);
}

// Polls the bus until a phone shows its port or the (scaled) time-out ends.
__attribute__((visibility("default"))) int32_t Wait_USB_ComPort(usbport::PortWaitRecord* record,
                                                                void*, uint32_t* port) {
    WaitArgs args;
    std::memcpy(&args, record->bytes, sizeof args);
    const auto timeout = platform::scaled(std::chrono::milliseconds(args.timeoutMs));
    const auto poll = std::max(platform::scaled(std::chrono::milliseconds(args.pollMs)),
                               std::chrono::milliseconds(1));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (const auto found = findPort(args)) {
            *port = (*port & 0xFFFF0000u) | static_cast<uint16_t>(*found);
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        QThread::msleep(static_cast<unsigned long>(poll.count()));
    }
    // The log callback may be replaced by another thread's detection set-up meanwhile.
    const std::lock_guard lock(libraryLock());
    log("no port");
    trace(nullptr, kLib, "Wait_USB_ComPort",
          knowsChip(args.chipDescription) ? QStringLiteral("timeout")
                                          : QStringLiteral("timeout unknown chip"),
          status::kPortTimeout);
    return status::kPortTimeout;
}

// The phone's answer to a device I/O control on its port (the COM handle is
// the port number): an Oxford bridge identifies itself in the last 8 bytes.
__attribute__((visibility("default"))) bool Port_DeviceControl(std::intptr_t comHandle,
                                                               uint32_t code, void* buffer,
                                                               uint32_t size, uint32_t* returned) {
    constexpr uint32_t kIdentify = 0x1B40FC;
    constexpr uint32_t kAnswerSize = 2584;
    const std::lock_guard lock(libraryLock());
    auto phone = Phone::onPort(static_cast<int>(comHandle));
    const bool oxford =
        phone && phone->setting(QStringLiteral("bridge")) == QLatin1String("oxford");
    const bool answered = oxford && code == kIdentify && buffer && returned && size >= kAnswerSize;
    if (answered) {
        const uint32_t words[] = {0x01020304, 0x16C95008};
        std::memset(buffer, 0, kAnswerSize);
        std::memcpy(static_cast<char*>(buffer) + kAnswerSize - sizeof words, words, sizeof words);
        *returned = kAnswerSize;
    }
    trace(phone ? &*phone : nullptr, kLib, "Port_DeviceControl",
          QStringLiteral("code=0x%1").arg(code, 0, 16), answered ? 0 : 1);
    return answered;
}

}  // extern "C"
