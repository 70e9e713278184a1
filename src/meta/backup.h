#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "meta/reconnect.h"
#include "platform/failure.h"
#include "shell/metahandle.h"
#include "shell/phone_record.h"

namespace meta {

// What the backup saved: the flash may run only when it is complete, at least
// one path saved the parameters and everything it wrote is whole.
struct BackupOutcome {
    bool folderSaved = false;
    bool detailedSaved = false;
    // A file or folder could not be written whole (the failure record and
    // the items file included); those of an earlier backup stay as they were.
    std::optional<platform::Failure> writeFailure;
    bool writeFailed() const { return writeFailure.has_value(); }
    // The phone's records belong to an earlier upgrade that flashed it and
    // never finished its restore; they are kept and nothing was written.
    bool openUpgrade = false;
    bool anySaved() const;
    bool complete() const;
};

// Before flashing, on the META connection the phone worker holds: reads the
// phone's calibration, IMEIs, barcode and NVRAM items into phone (the record
// of slot, which the libraries' files are named by), has the META libraries
// save them (detailed path and folder path) and writes the failure record.
// databaseFile: full path of the NVRAM database file found in Temp (empty:
// none); phoneType, version: the install page's model and version labels,
// for the failure record.
BackupOutcome Backup(const MetaLink& link, PhoneRecord& phone, std::uint32_t slot,
                     const QString& databaseFile, const QString& phoneType, const QString& version);

// A repair has no backup of its own: the phone can no longer give its
// parameters. The folder and items that the interrupted upgrade kept for the
// failure record's first IMEI stand in for it; false when there is no such
// record or its backup is not whole.
bool adoptEarlierBackup(PhoneRecord& phone);

// Just before the flash: the failure record now says that the phone's data
// lives only in its records until the restore has finished. A failure, with
// the record's file and the reason, when it cannot say so; the phone must then
// not be flashed.
platform::Status markFlashStarted(const PhoneRecord& phone);

// After flashing: reconnects in META mode and writes the saved parameters
// back, through the backup folder or else item by item. True only when the
// parameters were written back; only then is the failure record deleted.
// notice tells the owner why the reconnect waits.
bool Restore(const MetaLink& link, PhoneRecord& phone, std::uint32_t slot,
             const WaitNotice& notice = {});

}  // namespace meta
