#pragma once

#include <QtGlobal>

namespace selfupdate {

// The most a tool update archive may hold: a whole program folder fits many times over, so
// a server offering more is not offering a tool.
inline constexpr qint64 kToolArchiveCap = 256LL * 1024 * 1024;

// A signature file holds the 64 bytes of one Ed25519 signature and nothing else.
inline constexpr qint64 kSignatureFileCap = 64;

}  // namespace selfupdate
