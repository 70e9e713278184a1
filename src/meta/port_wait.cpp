#include "port_wait.h"

#include <set>

#include "chipdefs/status_codes.h"
#include "chiplib/brom_api.h"
#include "chiplib/usbport.h"

namespace meta {
namespace {

constexpr std::uint32_t kAutoDetectChip = 254;
constexpr std::int32_t kPortRefused = 0;

// The library asks the filter about each port that shows, round after round;
// the filter has no context of its own, and each thread waits on its own.
// A port asked about again closes a round: every phone on the bus was seen.
thread_local std::set<std::uint32_t>* portsSeen = nullptr;

std::int32_t countPort(const char*, std::uint32_t port, std::uint32_t, std::uint32_t, std::uint32_t,
                       std::uint32_t) {
    if (!portsSeen) return chiplib::kPortAccepted;
    const bool roundClosed = !portsSeen->insert(port).second;
    return roundClosed ? chiplib::kPortAccepted : kPortRefused;
}

}  // namespace

void prepareUsbPortDetection() {
    usbport::Init_USB_ComPort_Detection(1, usbport::forwardDebugText, 0, 1);
    usbport::RegisterChipTable();
    usbport::HookBromDLLReadFile(brom::bromModuleHandle(), 1);
}

PortWait waitForPhonePort(void* owner, std::chrono::milliseconds timeout) {
    std::set<std::uint32_t> seen;
    portsSeen = &seen;
    usbport::PortWaitRecord record;
    usbport::Init_Wait_USB_ComPort_Args(&record, 800, 500,
                                        usbport::BBChipType2BBChipDesc(kAutoDetectChip),
                                        static_cast<std::uint32_t>(timeout.count()), 300, 0, 0,
                                        countPort, nullptr, usbport::ignoreDeviceInfo, owner, 0, 0);
    char unread[256] = {};
    std::uint32_t port = 0;
    PortWait wait;
    wait.status = usbport::Wait_USB_ComPort(&record, unread, &port);
    portsSeen = nullptr;
    wait.port = port & 0xFFFF;
    wait.phones = seen.size();
    return wait;
}

}  // namespace meta
