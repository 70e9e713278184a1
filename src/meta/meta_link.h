#pragma once

#include <cstdint>

#include "chiplib/meta_api.h"
#include "shell/metahandle.h"

namespace meta {

// The connect's boot-stage callback: while the connect boots the phone, five words at
// 0x810C0000 keep it in META mode; the first refused write abandons the boot.
ChipStatus writeMetaBootWords(std::uintptr_t link, std::uintptr_t target, void*);

// Connects to the phone on port in META mode with the link's META and
// authentication handles; the connect boots the phone through the
// boot-stage callback. 0 with the baseband chip type in *chipType.
ChipStatus connectInMetaMode(const MetaLink& link, std::uint32_t port, std::uint32_t* chipType);

// Ends the phone's META mode (it powers off) and the connection; results
// are ignored.
void endMetaMode(MetaHandle h);

}  // namespace meta
