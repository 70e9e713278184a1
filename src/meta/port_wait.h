#pragma once

#include <cstdint>

namespace meta {

// Sets up the USB port library to find a phone: detection with the debug
// text callback, the baseband chip table, the read hook for the flash
// library. Results are ignored: a library that fails shows in the port waits.
void prepareUsbPortDetection();

// One wait for the phone's port (the library's own time-out applies). 0 with
// the port number in *port, else the library's status. owner is handed to
// the device information callback.
std::int32_t waitForPhonePort(void* owner, std::uint32_t* port);

}  // namespace meta
