#include "port_wait.h"

#include "flash/brom_api.h"
#include "flash/usbport.h"

namespace meta {
namespace {

constexpr std::uint32_t kAutoDetectChip = 254;

}  // namespace

void prepareUsbPortDetection() {
    usbport::Init_USB_ComPort_Detection(1, usbport::forwardDebugText, 0, 1);
    usbport::RegisterChipTable();
    usbport::HookBromDLLReadFile(brom::bromModuleHandle(), 1);
}

std::int32_t waitForPhonePort(void* owner, std::uint32_t* port) {
    usbport::PortWaitRecord record;
    usbport::Init_Wait_USB_ComPort_Args(
        &record, 800, 500, usbport::BBChipType2BBChipDesc(kAutoDetectChip), 40000, 300, 0, 0,
        usbport::acceptEveryPort, nullptr, usbport::ignoreDeviceInfo, owner, 0, 0);
    char unread[256] = {};
    *port = 0;
    const std::int32_t status = usbport::Wait_USB_ComPort(&record, unread, port);
    *port &= 0xFFFF;
    return status;
}

}  // namespace meta
