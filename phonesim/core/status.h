#pragma once

#include <cstdint>

// Status codes of the stand-in libraries. The documented codes keep their
// documented values; the rest are this implementation's own.
namespace phonesim::status {

inline constexpr std::int32_t kOk = 0;

// META library
inline constexpr std::int32_t kAppAlreadyOpen = 77;
inline constexpr std::int32_t kAppOtherVersion = 79;
inline constexpr std::int32_t kOperationUnsupported = 31;
inline constexpr std::int32_t kNoPhone = 1001;       // nothing on the port, or unplugged
inline constexpr std::int32_t kNotConnected = 1002;  // handle has no META connection
inline constexpr std::int32_t kBadHandle = 1003;
inline constexpr std::int32_t kBadArgument = 1004;    // null pointer, wrong length or text
inline constexpr std::int32_t kNotSupported = 1005;   // the phone lacks this item or feature
inline constexpr std::int32_t kConnectFailed = 1010;  // the phone does not answer in META mode
inline constexpr std::int32_t kBootRejected = 1011;   // boot-stage words missing or wrong
inline constexpr std::int32_t kPhoneBusy = 1012;      // held by another connection
inline constexpr std::int32_t kFileError = 1030;      // a PC-side file cannot be read or written
inline constexpr std::int32_t kItemMissing = 1040;
inline constexpr std::int32_t kWrongDatabase = 1050;   // database of another model
inline constexpr std::int32_t kSequenceError = 1060;   // call out of its documented order
inline constexpr std::int32_t kApcFormatOlder = 1070;  // APC probe: the phone has the older format

// USB port library
inline constexpr std::int32_t kPortTimeout = 2001;

// Flash library
inline constexpr std::int32_t kDaMissing = 5001;
inline constexpr std::int32_t kDaDamaged = 5002;
inline constexpr std::int32_t kAuthMissing = 5003;
inline constexpr std::int32_t kDaNotLoaded = 5004;
inline constexpr std::int32_t kBusy = 5005;
inline constexpr std::int32_t kReload = 5006;
inline constexpr std::int32_t kDaReload = 5007;
inline constexpr std::int32_t kScatterNotLoaded = 5010;
inline constexpr std::int32_t kBadScatter = 5011;
inline constexpr std::int32_t kImageFileMissing = 5012;
inline constexpr std::int32_t kTooManyImages = 5013;
inline constexpr std::int32_t kDuplicateImage = 5014;
inline constexpr std::int32_t kFlashFailed = 5050;
inline constexpr std::int32_t kComInitFailed = 5060;
inline constexpr std::int32_t kStopped = 5070;
inline constexpr std::int32_t kCallbackAbort = 5071;
inline constexpr std::int32_t kNotInBootStage = 5080;  // word write while the phone is not booting

}  // namespace phonesim::status
