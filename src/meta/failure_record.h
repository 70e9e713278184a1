#pragma once

#include <QString>
#include <optional>

#include "meta/phone_record.h"
#include "platform/whole_file.h"

namespace meta {

// The record of an upgrade that was interrupted between the backup and the
// restore: CalData/UPD_<first IMEI>.ini in the program folder, each value in
// a section of the same name as its key. Missing values read as empty.
struct FailureRecord {
    QString phoneType;  // model name as the install page showed it
    QString version;    // software version as the install page showed it
    QString imei1;
    QString imei2;  // empty for a phone with one IMEI
};

// The first failure record of the program folder's CalData, in
// case-insensitive name order; later ones are not offered.
std::optional<FailureRecord> findFailureRecord(const QString& programFolder);

// Writes the record among writes, to go in place of path with them; false
// when it is not whole.
bool writeFailureRecord(platform::WholeWrites& writes, const QString& path,
                        const FailureRecord& record);

// The question that offers the repair of the recorded phone.
QString repairQuestion(const FailureRecord& record);

// "ZELfail*" + model code + "_" + version. The model code is the "MTUI" value
// of the program folder's UI.ini for the model name, or the name itself when
// UI.ini does not know it.
QString repairIdentity(const FailureRecord& record, const QString& programFolder);

// Copies the record's IMEIs into the phone record, cut to their 17
// characters, so that a repair names the right backup and writes the phone's
// own IMEIs back; a first IMEI that would lead a record file's name out of
// CalData ("/", "\" or "..") leaves both empty.
void takeImei(const FailureRecord& record, PhoneRecord& phone);

}  // namespace meta
