#pragma once

#include <cstdint>

#include "chiplib/meta_api.h"

namespace shell {
class Session;
}

namespace meta {

// Connects to the phone on port in META mode with the session's META and
// authentication handles; the connect boots the phone through the
// boot-stage callback. 0 with the baseband chip type in *chipType.
ChipStatus connectInMetaMode(const shell::Session& session, std::uint32_t port,
                             std::uint32_t* chipType);

// Ends the phone's META mode (it powers off) and the connection; results
// are ignored.
void endMetaMode(MetaHandle h);

}  // namespace meta
