#pragma once

#include <QString>
#include <optional>

#include "shell/phone_record.h"

namespace meta {

// Where the backup and restore keep the phone's parameters, all in the
// program folder (ending with '/'). Names that carry the first IMEI exist only
// for an IMEI that stays a plain name inside CalData; otherwise nothing.

// CalData/, which holds the phone's parameters and is kept private to the owner.
QString calDataFolder(const QString& programFolder);
// ApcTabel/COM<port>_Apc.ini, read back by the detailed restore.
QString apcFilePath(const QString& programFolder, const PhoneRecord& phone);
// CalData/BACKUP.INI, passed with the backup folder.
QString backupIniPath(const QString& programFolder);
// CalData/COM<port>_<imei1>.ini, kept for service staff.
std::optional<QString> recordFilePath(const QString& programFolder, const PhoneRecord& phone);
// CalData/backup<port>_<imei1>/, ending with '/'.
std::optional<QString> backupFolderPath(const QString& programFolder, const PhoneRecord& phone);
// CalData/ITEMS<port>_<imei1>.ini: the NVRAM items and the Bluetooth address
// the backup saved in memory, kept for a repair after the process was gone.
std::optional<QString> savedItemsPath(const QString& programFolder, const PhoneRecord& phone);
// CalData/UPD_<imei1>.ini.
std::optional<QString> failureRecordPath(const QString& programFolder, const PhoneRecord& phone);

// The text an IMEI field holds, up to its terminating zero or its end.
QString imeiText(const ImeiField& imei);

}  // namespace meta
