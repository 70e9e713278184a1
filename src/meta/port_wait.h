#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace meta {

// Sets up the USB port library to find a phone: detection with the debug
// text callback, the baseband chip table, the read hook for the flash
// library. Results are ignored: a library that fails shows in the port waits.
void prepareUsbPortDetection();

// What one wait for a phone's port found.
struct PortWait {
    std::int32_t status = 0;  // 0 when a port showed, else the library's status
    std::uint32_t port = 0;   // the first port that showed
    // How many phones showed their port; a whole round of the bus only when
    // status is 0, else those seen before the time-out.
    std::size_t phones = 0;
    bool onePhone() const { return status == 0 && phones == 1; }
    bool morePhones() const { return status == 0 && phones > 1; }
    // A port seen once is a phone still plugged in, even when the wait ended
    // before its round closed.
    bool anyPortShown() const { return phones > 0; }
};

// One wait for a phone's port, with the library's time-out (40 s unless
// given). The wait goes on over a whole round of the bus, so that every phone
// that shows its port is counted: an upgrade acts only on the phone it
// identified. owner is handed to the device information callback.
PortWait waitForPhonePort(void* owner,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(40000));

}  // namespace meta
