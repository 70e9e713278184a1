// Stand-in for the USB-serial bridge library: powers the bridge of the phone
// whose port the COM handle names. The pulls since the flash run began are
// kept in [state] bridge_pulls; the run needs them to reach the phone.

#include <cstdint>

#include "core/bus.h"
#include "core/session.h"

extern "C" __attribute__((visibility("default"))) std::int32_t mio_pull(std::intptr_t comHandle,
                                                                        std::int32_t pin,
                                                                        std::int32_t level) {
    using namespace phonesim;
    const std::lock_guard lock(libraryLock());
    auto phone = Phone::onPort(static_cast<int>(comHandle));
    if (phone) {
        phone->setState(QStringLiteral("bridge_pin%1").arg(pin), QString::number(level));
        const QString pulls = phone->stateValue(QStringLiteral("bridge_pulls"));
        const QString pull = QStringLiteral("%1=%2").arg(pin).arg(level);
        phone->setState(QStringLiteral("bridge_pulls"),
                        pulls.isEmpty() ? pull : pulls + ' ' + pull);
    }
    trace(phone ? &*phone : nullptr, QStringLiteral("miodll"), QStringLiteral("mio_pull"),
          QStringLiteral("pin=%1 level=%2").arg(pin).arg(level), phone ? 0 : 1);
    return phone ? 0 : 1;
}
