#pragma once

#include <QEvent>
#include <QString>
#include <utility>

namespace meta {

// Posted by the phone worker to the phone check page once the phone has been
// read, or once the user has accepted the repair of a phone whose upgrade
// failed earlier. The text is the phone's software version, or "ZELfail*" +
// model code + "_" + version for a repair; the session's identity holds the
// same text.
class PhoneIdentityEvent : public QEvent {
  public:
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    explicit PhoneIdentityEvent(QString text) : QEvent(kType), text(std::move(text)) {}
    const QString text;
};

// Posted by the phone check page to itself once it has taken the identity:
// show it and ask the server for newer versions.
class IdentityReadyEvent : public QEvent {
  public:
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    IdentityReadyEvent() : QEvent(kType) {}
};

}  // namespace meta
