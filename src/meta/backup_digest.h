#pragma once

#include <QByteArray>
#include <QString>

#include "meta/failure_record.h"

namespace meta {

// A digest of what a backup keeps for a repair: the names and contents of its
// folder's files, in name order, and the items file's text. A repair that
// finds the same digest uses the folder and items of one and the same backup.
QString backupDigest(const QString& folder, const QByteArray& itemsText);

// The record's kept folder and items file are there and are the ones it was
// written with. A record from before digests were kept needs a folder that
// holds something.
bool backupIsWhole(const QString& programFolder, const FailureRecord& record);

}  // namespace meta
