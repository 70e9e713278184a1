#pragma once

#include <QString>

#include "platform/whole_file.h"
#include "shell/phone_record.h"

namespace meta {

// The custom and WLAN items and the phone's own Bluetooth address live only in
// the phone record between backup and restore; the folder backup does not hold
// them. A copy on disk lets a repair after a crash write them back too.
QByteArray savedItemsText(const PhoneRecord& phone);
// Writes that copy among writes, to go in place with them; fails when it is
// not whole.
platform::Status keepSavedItems(const QString& programFolder, const PhoneRecord& phone,
                                platform::WholeWrites& writes);
// Fills the record's custom and WLAN items and the address from that copy;
// what it lacks stays empty.
void takeSavedItems(const QString& programFolder, PhoneRecord& phone);

}  // namespace meta
