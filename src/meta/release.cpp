/*
 * Tears down the flash library's DA and authentication handles, then the link's authentication
 * handle, in that order.
 */
#include "release.h"

namespace meta {

bool releaseHandles(const MetaLink& link, brom::BromHandle* daHandle,
                    brom::BromHandle* authHandle) {
    brom::bromUnloadDa(*daHandle);
    brom::bromDestroyDaHandle(daHandle);
    brom::bromUnloadAuth(*authHandle);
    brom::bromDestroyAuthHandle(authHandle);
    link.sla.destroy();
    return true;
}

}  // namespace meta
