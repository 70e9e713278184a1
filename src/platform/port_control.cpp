/*
 * Loads the USB port library from folder on each call, looks up its Port_DeviceControl function
 * and forwards the request to it.
 */
#include "port_control.h"

#include "shared_library.h"

namespace platform {

bool portDeviceControl(std::intptr_t comHandle, std::uint32_t code, void* buffer,
                       std::uint32_t size, std::uint32_t* returned, const QString& folder) {
    using Control = bool (*)(std::intptr_t, std::uint32_t, void*, std::uint32_t, std::uint32_t*);
    if (!buffer || !returned) return false;
    *returned = 0;
    SharedLibrary library;
    if (!library.load(folder + QStringLiteral("libUSBPort.so"))) return false;
    const auto control = reinterpret_cast<Control>(library.symbol("Port_DeviceControl"));
    return control && control(comHandle, code, buffer, size, returned);
}

}  // namespace platform
