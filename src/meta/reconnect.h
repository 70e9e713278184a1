#pragma once

#include <QString>
#include <functional>

#include "shell/metahandle.h"
#include "shell/phone_record.h"

namespace meta {

// Tells the owner why the upgrade waits; an empty text: it goes on.
using WaitNotice = std::function<void(const QString& text)>;

// After flashing: connects to the phone in META mode again, on the link's
// META handle. Failed port waits are counted, six at most, with 150 ms
// between them; a refused connect is tried again, six times at most. While
// another phone shows its port too it waits for it to go, saying so. A phone
// that answers with an IMEI that is neither blank nor the identified phone's
// (phone's first IMEI) is let go and counts as a refused connect. True once
// connected, with the chip type in phone.
bool reconnect(const MetaLink& link, PhoneRecord& phone, const WaitNotice& notice = {});

}  // namespace meta
