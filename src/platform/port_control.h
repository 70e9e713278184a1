#pragma once

#include <QString>
#include <cstdint>

#include "platform/program_folder.h"

namespace platform {

// Device I/O control on the phone's serial port, given the COM handle that
// the flash library hands to its COM-init callback. On this system the port
// belongs to the USB port library in folder, which answers it. False when the
// request fails; *returned gets the number of bytes written to buffer.
bool portDeviceControl(std::intptr_t comHandle, std::uint32_t code, void* buffer,
                       std::uint32_t size, std::uint32_t* returned,
                       const QString& folder = executableFolder());

}  // namespace platform
