#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace install {

// A downloaded package in the work folder.
struct DownloadedPackage {
    QString programFolder;  // 7z runs here, on "Temp/<name>"
    QString folder;         // the work folder the package lies in and is unpacked into
    QString name;           // its file name there
    qint64 expectedSize = 0;
    QStringList partFiles;  // the download's part files
};

enum class UnpackOutcome { Unpacked, Refused, NoRoom };

// Only an archive of the expected size that lists clean, fits on the disk, unpacks whole and
// holds its data file list counts as unpacked. Anything else removes the part files and
// whatever was unpacked. Slow (seconds for a large package): runs on any thread.
UnpackOutcome unpackPackage(const DownloadedPackage& package);

}  // namespace install
