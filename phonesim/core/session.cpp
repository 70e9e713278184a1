#include "session.h"

#include <QThread>

#include "bus.h"
#include "status.h"

namespace phonesim {
namespace {

// Seconds that trace sleeps when the pause_after fault names the current call.
constexpr unsigned long kPauseAfterSeconds = 5;

}  // namespace

std::recursive_mutex& libraryLock() {
    // Each accessor builds its object once, on first use, and hands out the same instance for the
    // rest of the process.
    static std::recursive_mutex lock;
    return lock;
}

MetaSession& metaSession() {
    static MetaSession session;
    return session;
}

std::set<std::int32_t>& authHandles() {
    static std::set<std::int32_t> handles;
    return handles;
}

QString traceLine(const QString& library, const QString& call, const QString& details,
                  std::int32_t status) {
    QString line = library + ' ' + call;
    if (!details.isEmpty()) line += ' ' + details;
    return line + QStringLiteral(" -> ") + QString::number(status);
}

void trace(const Phone* phone, const QString& library, const QString& call, const QString& details,
           std::int32_t status) {
    const QString line = traceLine(library, call, details, status);
    if (phone) {
        // The pause_after fault is compared against "library:call", for example "brom:10".
        phone->appendTrace(line);
        // Time for whoever watches the trace to act at this very call.
        if (phone->fault(QStringLiteral("pause_after")) == library + ':' + call)
            QThread::sleep(kPauseAfterSeconds);
        return;
    }
    // With no phone, the same line goes to each plugged phone's folder.
    for (const PluggedPhone& plugged : pluggedPhones()) Phone(plugged.folder).appendTrace(line);
}

bool unplugsHere(Phone& phone, const QString& library, const QString& call) {
    if (!unplugDue(phone, library, call)) return false;
    // The phone leaves the bus first and is then switched Off.
    unplugPhone(phone.folder());
    phone.setMode(Mode::Off);
    return true;
}

bool unplugDue(Phone& phone, const QString& library, const QString& call) {
    // For example, "brom:10:3" matches the third call of ordinal 10 in library brom.
    const QStringList step = phone.fault(QStringLiteral("unplug_at")).split(':');
    if (step.size() < 2 || step[0] != library || step[1] != call) return false;
    // A missing count, or one below 1 or unreadable (toInt gives 0), means the first call.
    const int wanted = step.size() > 2 ? std::max(1, step[2].toInt()) : 1;
    // Only calls that match both library and call are counted. The counter only grows, so once it
    // passes n the fault stays quiet for that phone.
    const int seen = phone.stateNumber(QStringLiteral("unplug_calls")) + 1;
    phone.setState(QStringLiteral("unplug_calls"), QString::number(seen));
    return seen == wanted;
}

namespace {

// Runs a call on a phone in META mode, unless the phone is unplugged at this
// very call; traces the result either way.
std::int32_t runInMetaMode(Phone& phone, const QString& library, const QString& call,
                           QString& details, const PhoneBody& body) {
    // This status stands when the phone is neither unplugged here nor in META mode.
    std::int32_t result = status::kNotConnected;
    // The unplug check runs first, so an unplug fault fires even when the phone is not in META
    // mode.
    if (unplugsHere(phone, library, call))
        result = status::kNoPhone;
    else if (phone.mode() == Mode::Meta)
        result = body(phone, details);
    trace(&phone, library, call, details, result);
    return result;
}

}  // namespace

std::int32_t onConnection(int handle, const QString& library, int ordinal, QString details,
                          const PhoneBody& body) {
    // The lock covers the lookup, the body and the trace together.
    const std::lock_guard lock(libraryLock());
    const QString call = QString::number(ordinal);
    MetaSession& session = metaSession();
    const auto connection = session.connections.find(handle);
    // An unknown handle concerns no phone, so it is traced to every plugged phone.
    if (connection == session.connections.end()) {
        trace(nullptr, library, call, details, status::kNotConnected);
        return status::kNotConnected;
    }
    // The connection holds only a port number; the phone must still be on that port.
    auto phone = Phone::onPort(connection->second);
    if (!phone) {
        trace(nullptr, library, call, details, status::kNoPhone);
        return status::kNoPhone;
    }
    return runInMetaMode(*phone, library, call, details, body);
}

std::int32_t onLastPhone(const QString& library, int ordinal, QString details,
                         const PhoneBody& body) {
    const std::lock_guard lock(libraryLock());
    const QString call = QString::number(ordinal);
    // lastPort is 0 until a connection sets it.
    auto phone = Phone::onPort(metaSession().lastPort);
    if (!phone) {
        trace(nullptr, library, call, details, status::kNotConnected);
        return status::kNotConnected;
    }
    return runInMetaMode(*phone, library, call, details, body);
}

void traceHandleless(const QString& library, int ordinal, const QString& details,
                     std::int32_t status) {
    const auto phone = Phone::onPort(metaSession().lastPort);
    // With no phone on the last port, the line goes to every plugged phone. Unlike the other
    // wrappers, this one takes no lock.
    trace(phone ? &*phone : nullptr, library, QString::number(ordinal), details, status);
}

std::int32_t withoutPhone(const QString& library, int ordinal, QString details,
                          const std::function<std::int32_t(QString& details)>& body) {
    const std::lock_guard lock(libraryLock());
    // The body may rewrite details before they reach the trace.
    const std::int32_t result = body(details);
    trace(nullptr, library, QString::number(ordinal), details, result);
    return result;
}

QString localPath(const char* path) {
    // A null path becomes an empty string. Backslashes become '/', so a Windows path such as
    // "C:\\pkg\\a.txt" reads as "C:/pkg/a.txt".
    return path ? QString::fromUtf8(path).replace('\\', '/') : QString();
}

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

}  // namespace phonesim
