#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/whole_file.h"
#include "shell/phone_record.h"

namespace meta {

// The record of an upgrade that was interrupted between the backup and the
// restore: CalData/UPD_<first IMEI>.ini in the program folder, each value in
// a section of the same name as its key. Missing values read as empty.
struct FailureRecord {
    QString phoneType;  // model name as the install page showed it
    QString version;    // software version as the install page showed it
    QString imei1;
    QString imei2;  // empty for a phone with one IMEI
    // Digest of what the backup kept (its folder and items file) when it was
    // written; empty in a record written before digests were kept.
    QString backupDigest = {};
    // False until the flash begins: until then the phone still holds its own
    // data. A record written before the steps were kept counts as flashed.
    bool flashStarted = true;
    // The restore steps done so far, in order.
    QStringList restored = {};
    // When the backup wrote it; a record without the time has its file's.
    QDateTime written = {};
    // The file it was read from; empty for a record not read from a file.
    QString path = {};

    // The phone was flashed and its restore has not finished: its kept data
    // is the only copy.
    bool restoreUnfinished() const { return flashStarted; }
};

// Every failure record of the program folder's CalData, newest first.
std::vector<FailureRecord> failureRecords(const QString& programFolder);
// The record in the file at path; nothing when there is no such file.
std::optional<FailureRecord> readFailureRecord(const QString& path);

// Writes the record among writes, to go in place of path with them; fails
// when it is not whole.
platform::Status writeFailureRecord(platform::WholeWrites& writes, const QString& path,
                                    const FailureRecord& record);
// Writes the record whole over the file it was read from; a failure naming the file and
// the system's reason when it could not be, the earlier content staying.
platform::Status updateFailureRecord(const FailureRecord& record);

// The question that offers the repair of the recorded phone.
QString repairQuestion(const FailureRecord& record);

// The model code of the record: the "MTUI" value of the program folder's
// UI.ini for its model name, or the name itself when UI.ini does not know it.
QString recordModelCode(const FailureRecord& record, const QString& programFolder);

// "ZELfail*" + model code + "_" + version.
QString repairIdentity(const FailureRecord& record, const QString& programFolder);

// Copies the record's IMEIs into the phone record, cut to their 17
// characters, so that a repair names the right backup and writes the phone's
// own IMEIs back; a first IMEI that would lead a record file's name out of
// CalData ("/", "\" or "..") leaves both empty.
void takeImei(const FailureRecord& record, PhoneRecord& phone);

}  // namespace meta
