#pragma once

#include <cstdint>

// Status codes of the chip libraries that the program acts on, and the values
// the libraries and the program hand each other. The program's bindings and
// the stand-in libraries both take them from here.
namespace chiplib {

// Status of every chip-library call: 0 = success.
using ChipStatus = std::int32_t;

namespace status {

inline constexpr ChipStatus kOk = 0;

// META libraries: the named-operation query's answer for an operation the
// phone lacks, and the application-layer open answers that still count as open.
inline constexpr ChipStatus kOperationUnsupported = 31;
inline constexpr ChipStatus kAppAlreadyOpen = 77;
inline constexpr ChipStatus kAppOpenedOtherVersion = 79;

// Flash library.
inline constexpr ChipStatus kDaDamaged = 5002;
inline constexpr ChipStatus kBusy = 5005;
inline constexpr ChipStatus kCheckReload = 5006;  // image or DA changed: load it again
inline constexpr ChipStatus kDaCheckReload = 5007;
inline constexpr ChipStatus kImageFileMissing = 5012;  // 5012-5014: scatter file refused
inline constexpr ChipStatus kTooManyImages = 5013;
inline constexpr ChipStatus kDuplicateImage = 5014;

// The USB port binding's own answers: a pointer argument missing, the library
// missing, the function missing from it.
inline constexpr ChipStatus kMissingArgument = 4;
inline constexpr ChipStatus kLibraryMissing = 5;
inline constexpr ChipStatus kFunctionMissing = 6;

}  // namespace status

// Stop flag value that asks a running flash to give up.
inline constexpr std::int32_t kStopRequest = 9876;

// Answer of the port filter callback that accepts a port.
inline constexpr std::int32_t kPortAccepted = 2;

}  // namespace chiplib
