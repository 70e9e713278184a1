#pragma once

#include "chiplib/brom_api.h"

namespace shell {
class Session;
}

namespace meta {

// End of a successful upgrade: unloads and destroys the flash library's DA
// and authentication handles (the flash settings' own), then destroys the
// session's authentication handle. Results are ignored; always true.
bool releaseHandles(shell::Session& session, brom::BromHandle* daHandle,
                    brom::BromHandle* authHandle);

}  // namespace meta
