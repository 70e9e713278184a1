#pragma once

#include <cstdint>

#include "chipdefs/status_codes.h"

// Status codes of the stand-in libraries: the codes the program acts on come
// from chipdefs, the rest are this implementation's own.
namespace phonesim::status {

using namespace chiplib::status;

// META library
inline constexpr std::int32_t kNoPhone = 1001;       // nothing on the port, or unplugged
inline constexpr std::int32_t kNotConnected = 1002;  // handle has no META connection
inline constexpr std::int32_t kBadHandle = 1003;
inline constexpr std::int32_t kBadArgument = 1004;       // null pointer, wrong length or text
inline constexpr std::int32_t kNotSupported = 1005;      // the phone lacks this item or feature
inline constexpr std::int32_t kConnectFailed = 1010;     // the phone does not answer in META mode
inline constexpr std::int32_t kBootRejected = 1011;      // boot-stage words missing or wrong
inline constexpr std::int32_t kPhoneBusy = 1012;         // held by another connection
inline constexpr std::int32_t kNotAuthenticated = 1013;  // no live authentication handle
inline constexpr std::int32_t kFileError = 1030;         // a PC-side file cannot be read or written
inline constexpr std::int32_t kItemMissing = 1040;
inline constexpr std::int32_t kWrongDatabase = 1050;   // database of another model
inline constexpr std::int32_t kSequenceError = 1060;   // call out of its documented order
inline constexpr std::int32_t kApcFormatOlder = 1070;  // APC probe: the phone has the older format

// USB port library
inline constexpr std::int32_t kPortTimeout = 2001;

// Flash library
inline constexpr std::int32_t kDaMissing = 5001;
inline constexpr std::int32_t kAuthMissing = 5003;
inline constexpr std::int32_t kDaNotLoaded = 5004;
inline constexpr std::int32_t kScatterNotLoaded = 5010;
inline constexpr std::int32_t kBadScatter = 5011;
inline constexpr std::int32_t kFlashFailed = 5050;
inline constexpr std::int32_t kComInitFailed = 5060;
inline constexpr std::int32_t kBridgeUnpowered = 5061;  // Oxford bridge left without power
inline constexpr std::int32_t kStopped = 5070;
inline constexpr std::int32_t kCallbackAbort = 5071;
inline constexpr std::int32_t kNotInBootStage = 5080;  // word write while the phone is not booting

}  // namespace phonesim::status
