#pragma once

#include <cstdint>

namespace meta {

// How long the phone may take to answer one call of the application layer.
// Reading or writing a record, an IMEI or the radio record:
inline constexpr std::uint32_t kRecordTimeoutMs = 8000;
// Asking what the phone holds (its version, an item's size, a list of items),
// and the Bluetooth calls:
inline constexpr std::uint32_t kQueryTimeoutMs = 5000;
// A quick answer: the chip identity, whether a second IMEI exists:
inline constexpr std::uint32_t kQuickTimeoutMs = 2000;

// The SIM slots the second-IMEI calls name: the phones have two.
inline constexpr std::int32_t kSimCount = 2;

}  // namespace meta
