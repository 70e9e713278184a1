#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "meta/failure_record.h"

namespace meta {

// What the phone worker learnt of the phone that showed its port.
struct PhoneSeen {
    bool answered = false;  // it connected in META mode
    bool imeiRead = false;
    QString imei;       // first IMEI as read; blank is all zeros or empty
    QString modelCode;  // from its version text; empty when unread
};

// The model code a version text names: after any "*", up to the first "_".
QString modelCodeOfVersionText(const QString& versionText);

// The records whose repair the phone is offered, in the order to offer them.
// Only records of a flashed phone whose restore did not finish and whose
// backup is whole count. A phone that reads its IMEI is offered only the
// record of that IMEI; a phone with a blank IMEI the records of its own model;
// a phone that cannot answer at all, every record, so that its owner can
// compare the IMEI named with the phone's label. records come newest first.
std::vector<FailureRecord> recordsToOffer(
    const std::vector<FailureRecord>& records, const PhoneSeen& phone,
    const std::function<QString(const FailureRecord&)>& modelCodeOf,
    const std::function<bool(const FailureRecord&)>& backupWhole);

}  // namespace meta
