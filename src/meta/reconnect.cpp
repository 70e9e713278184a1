#include "reconnect.h"

#include <QLoggingCategory>

#include "common/unitly.h"
#include "meta/calibration_files.h"
#include "meta/call_timeouts.h"
#include "meta/meta_link.h"
#include "meta/port_wait.h"

Q_LOGGING_CATEGORY(lcCalibration, "kestrup.calibration")

namespace meta {
namespace {

constexpr int kPortWaits = 6;
// A phone that shows its port but keeps refusing the connect must not hold
// the flash thread for good.
constexpr int kRefusedConnects = 6;

const QString kAnotherPhoneText =
    QStringLiteral("检测到另一部手机，请拔下该手机，升级将自动继续。");

// The flash blanks the IMEIs, so a blank or unreadable one cannot tell; any
// other must be the identified phone's, when the tool knows that one.
bool mayBeTheIdentifiedPhone(const MetaLink& link, const PhoneRecord& phone) {
    const QString identified = imeiText(phone.imei1);
    if (identified.isEmpty()) return true;
    ImeiText read{};
    if (appReadImei(link.metaHandle.handle(), kRecordTimeoutMs, &read) != 0) return true;
    const QString imei = imeiText(read);
    return imei.count('0') == imei.size() || imei == identified;
}

}  // namespace

bool reconnect(const MetaLink& link, PhoneRecord& phone, const WaitNotice& notice) {
    prepareUsbPortDetection();
    int failedWaits = 0;
    int refusedConnects = 0;
    bool waitingForAnother = false;
    while (failedWaits < kPortWaits && refusedConnects < kRefusedConnects) {
        const PortWait wait = waitForPhonePort(nullptr);
        if (wait.morePhones() != waitingForAnother && notice)
            notice(wait.morePhones() ? kAnotherPhoneText : QString());
        waitingForAnother = wait.morePhones();
        if (waitingForAnother) {
            BusyWait(link.clock, 0.3);
            continue;
        }
        if (wait.status != 0) {
            ++failedWaits;
            BusyWait(link.clock, 0.3);
            continue;
        }
        std::uint32_t chipType = 0;
        if (connectInMetaMode(link, wait.port, &chipType) != 0) {
            ++refusedConnects;
            continue;
        }
        if (!mayBeTheIdentifiedPhone(link, phone)) {
            endMetaMode(link.metaHandle.handle());
            ++refusedConnects;
            continue;
        }
        phone.chipType = chipType;
        return true;
    }
    qCWarning(lcCalibration).noquote()
        << "reconnect:" << (failedWaits == kPortWaits ? "no phone port" : "the connect refused")
        << QStringLiteral("(%1 port waits failed, %2 connects refused)")
               .arg(failedWaits)
               .arg(refusedConnects);
    return false;
}

}  // namespace meta
