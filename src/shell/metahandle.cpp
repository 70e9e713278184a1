#include "metahandle.h"

#include "chiplib/brom_api.h"
#include "chiplib/meta_api.h"

namespace meta {
namespace {

// The library reports errors through the callback too; the program acts on
// the status codes alone.
void ignoreMetaError(void*) {}

}  // namespace

bool CMETAHANDLE::obtain() {
    MetaHandle fresh = -1;
    if (metaGetHandle(&fresh) != 0) return false;
    if (metaAttachErrorCallback(fresh, ignoreMetaError) != 0) return false;
    handle_ = fresh;
    return true;
}

bool CSLA::create() {
    brom::BromHandle fresh = 0;
    const bool created = brom::bromCreateAuthHandle(&fresh) == 0;
    handle_ = created ? fresh : 0;
    return created;
}

void CSLA::destroy() {
    brom::BromHandle current = handle_;
    if (current == 0) return;
    brom::bromDestroyAuthHandle(&current);
    handle_ = 0;
}

}  // namespace meta
