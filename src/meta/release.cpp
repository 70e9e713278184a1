#include "release.h"

#include "shell/session.h"

namespace meta {

bool releaseHandles(shell::Session& session, brom::BromHandle* daHandle,
                    brom::BromHandle* authHandle) {
    brom::bromUnloadDa(*daHandle);
    brom::bromDestroyDaHandle(daHandle);
    brom::bromUnloadAuth(*authHandle);
    brom::bromDestroyAuthHandle(authHandle);
    session.sla.destroy();
    return true;
}

}  // namespace meta
