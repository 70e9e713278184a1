#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace meta {

// The one META handle of the process, used by every META call. The phone
// worker obtains it when it is built; it is never released. -1 means none.
class CMETAHANDLE {
  public:
    std::int32_t handle() const { return handle_; }

    // A fresh handle with the error callback attached. The holder takes it
    // only when both calls succeed; otherwise it keeps what it had.
    bool obtain();

  private:
    std::atomic<std::int32_t> handle_{-1};
};

// The flash library's authentication handle that goes into the META connect
// request. 0 means none.
class CSLA {
  public:
    std::int32_t handle() const { return handle_; }

    // False when the library refused; the holder then keeps 0 and the
    // connects go on without authentication.
    bool create();
    // Destroys the handle, when there is one.
    void destroy();

  private:
    std::atomic<std::int32_t> handle_{0};
};

// What a step on the phone's META connection works with: the process's two
// handles and the clock its waits run on.
struct MetaLink {
    CMETAHANDLE& metaHandle;
    CSLA& sla;
    const platform::Clock& clock;
};

}  // namespace meta
