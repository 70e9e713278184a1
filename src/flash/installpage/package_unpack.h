#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

#include "platform/failure.h"
#include "signing/vendor_signature.h"

namespace install {

// A downloaded package in the work folder.
struct DownloadedPackage {
    QString programFolder;  // 7z runs here, on "Temp/<name>"
    QString folder;         // the work folder the package lies in and is unpacked into
    QString name;           // its file name there
    qint64 expectedSize = 0;
    QStringList partFiles;  // the download's part files
    QString signatureFile;  // the vendor's signature of the package, fetched from beside it
    signing::PackageLabel label;  // the model and version it must be signed for
    QByteArray publicKey;         // the vendor's
};

enum class UnpackOutcome { Unpacked, Refused, NoRoom };

struct UnpackResult {
    UnpackOutcome outcome = UnpackOutcome::Unpacked;
    // Why it was refused or found no room: the step, the file and the reason.
    std::optional<platform::Failure> failure;
};

// Only an archive of the expected size, signed by the vendor for this model and version, that
// lists clean, fits on the disk, unpacks whole and
// holds its data file list counts as unpacked. Anything else removes the part files and
// whatever was unpacked. Slow (seconds for a large package): runs on any thread.
UnpackResult unpackPackage(const DownloadedPackage& package);

}  // namespace install
