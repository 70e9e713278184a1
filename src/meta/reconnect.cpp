#include "reconnect.h"

#include "app/session.h"
#include "meta/meta_link.h"
#include "meta/port_wait.h"
#include "server/unitly.h"

namespace meta {
namespace {

constexpr int kPortWaits = 6;
// A phone that shows its port but keeps refusing the connect must not hold
// the flash thread for good.
constexpr int kRefusedConnects = 6;

}  // namespace

bool reconnect(shell::Session& session) {
    prepareUsbPortDetection();
    int failedWaits = 0;
    int refusedConnects = 0;
    while (failedWaits < kPortWaits && refusedConnects < kRefusedConnects) {
        std::uint32_t port = 0;
        if (waitForPhonePort(nullptr, &port) != 0) {
            ++failedWaits;
            BusyWait(session.clock, 0.3);
            continue;
        }
        std::uint32_t chipType = 0;
        if (connectInMetaMode(session, port, &chipType) == 0) {
            session.phones.phoneRecord().chipType = chipType;
            return true;
        }
        ++refusedConnects;
    }
    return false;
}

}  // namespace meta
