#include "aside_work.h"

namespace shell {

QThreadPool& asidePool() {
    // Questions to several dead servers may hang at once; none waits for another's thread.
    constexpr int kThreads = 8;
    static QThreadPool pool;
    static const bool sized = (pool.setMaxThreadCount(kThreads), true);
    Q_UNUSED(sized);
    return pool;
}

}  // namespace shell
