#pragma once

#include <QString>

#include "chiplib/meta_api.h"
#include "flash/datacopy/copy_files.h"

namespace flash {

// The number of lines of Temp/config/piclist.cfg, 0 when it is missing.
int CountDataFiles(const QString& programFolder);

// Copy the files the list names to the phone, then the program's test.txt to
// D:\test.txt, as the list's format says (the phone record's data-copy flag
// chooses). Without a list file nothing is copied and 0 comes back; a list
// that does not fit the copy list is not copied at all (kCopyListRefused).
// Otherwise the status of CopyFilesToPhone.
meta::ChipStatus SimpleDataCopy(meta::MetaHandle h, const QString& programFolder,
                                const CopyProgress& progress);
meta::ChipStatus FullDataCopy(meta::MetaHandle h, const QString& programFolder,
                              const CopyProgress& progress);

}  // namespace flash
