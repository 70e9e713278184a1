#pragma once

#include <functional>

#include "chiplib/meta_api.h"
#include "flash/datacopy/copy_list.h"

namespace flash {

// Label update after each copied file: (copied so far, total); the flash
// thread forwards it to the main thread.
using CopyProgress = std::function<void(int copied, int total)>;

// The copy was not started: the list does not fit the copy list's limits.
// No chip library returns it.
inline constexpr meta::ChipStatus kCopyListRefused = -2;

// Copies entries 0..n-1 to the phone, each as open, send, close; the first
// failing call ends the copy and its status comes back. After each copied
// file, progress(i + 1, n). 0 when every copy succeeded; kCopyListRefused,
// with nothing sent, when n is outside the list.
meta::ChipStatus CopyFilesToPhone(meta::MetaHandle h, CopyList& list, int n,
                                  const CopyProgress& progress);

}  // namespace flash
