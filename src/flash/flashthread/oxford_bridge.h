#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace flash {

// The flash library's COM-init callback: a phone behind an Oxford USB-serial
// bridge must have the bridge power it before the boot ROM answers. 0 when
// the port is no such bridge or the bridge powered the phone, 1 (abort the
// run) when the bridge's library cannot do it.
std::int32_t oxfordPowerOn(std::intptr_t comHandle, const platform::Clock& clock);

}  // namespace flash
