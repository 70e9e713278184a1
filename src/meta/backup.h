#pragma once

#include <QString>

namespace shell {
class Session;
}

namespace meta {

// What the backup saved: the flash may run only when it is complete, at least
// one path saved the parameters and everything it wrote is whole.
struct BackupOutcome {
    bool folderSaved = false;
    bool detailedSaved = false;
    // A file or folder could not be written whole (the failure record and
    // the items file included); those of an earlier backup stay as they were.
    bool writeFailed = false;
    bool anySaved() const;
    bool complete() const;
};

// Before flashing, on the META connection the phone worker holds: reads the
// phone's calibration, IMEIs, barcode and NVRAM items into the phone record of
// slot, has the META libraries save them (detailed path and folder path) and
// writes the failure record. databaseFile: full path of the NVRAM database
// file found in Temp (empty: none); phoneType, version: the install page's
// model and version labels, for the failure record.
BackupOutcome Backup(shell::Session& session, int slot, const QString& databaseFile,
                     const QString& phoneType, const QString& version);

// A repair has no backup of its own: the phone can no longer give its
// parameters. The folder that the interrupted upgrade saved for the failure
// record's first IMEI stands in for it; false when there is none.
bool adoptEarlierBackup(shell::Session& session, int slot);

// After flashing: reconnects in META mode and writes the saved parameters
// back, through the backup folder or else item by item. True only when the
// parameters were written back; only then is the failure record deleted.
bool Restore(shell::Session& session, int slot);

}  // namespace meta
