#pragma once

#include "chiplib/brom_api.h"
#include "shell/metahandle.h"

namespace meta {

// End of a successful upgrade: unloads and destroys the flash library's DA
// and authentication handles (the flash settings' own), then destroys the
// link's authentication handle. Results are ignored; always true.
bool releaseHandles(const MetaLink& link, brom::BromHandle* daHandle, brom::BromHandle* authHandle);

}  // namespace meta
