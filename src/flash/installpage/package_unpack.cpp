#include "package_unpack.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "disk_room.h"
#include "net/download_rules.h"
#include "platform/archive.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"

Q_DECLARE_LOGGING_CATEGORY(lcInstall)

namespace install {
namespace {

UnpackOutcome unpackChecked(const DownloadedPackage& package) {
    const QString path = package.folder + QLatin1Char('/') + package.name;
    const QFileInfo file(path);
    if (package.name.isEmpty() || !file.isFile() || file.size() != package.expectedSize) {
        qCWarning(lcInstall) << "the package is not whole:" << file.size() << "of"
                             << package.expectedSize << "bytes";
        return UnpackOutcome::Refused;
    }
    const platform::ArchiveListing listing = platform::listArchive(path);
    if (listing.problem) {
        qCWarning(lcInstall).noquote() << "package refused:" << *listing.problem;
        return UnpackOutcome::Refused;
    }
    if (!roomFor({{package.folder, listing.unpackedBytes}})) {
        qCWarning(lcInstall) << "no room to unpack" << listing.unpackedBytes << "bytes";
        return UnpackOutcome::NoRoom;
    }
    const auto unpacked = platform::extractArchive(
        {QStringLiteral("x"), platform::kPackageFolderName + QLatin1Char('/') + package.name,
         QStringLiteral("-o") + platform::kPackageFolderName},
        package.programFolder);
    if (unpacked != 0) {
        qCWarning(lcInstall) << "7z did not unpack the package whole:"
                             << (unpacked ? *unpacked : -1);
        return UnpackOutcome::Refused;
    }
    if (!QFileInfo(package.folder + QStringLiteral("/config/piclist.cfg")).isFile()) {
        qCWarning(lcInstall) << "the package has no config/piclist.cfg";
        return UnpackOutcome::Refused;
    }
    return UnpackOutcome::Unpacked;
}

// A refused package leaves nothing behind that a retry could take for good.
void removeWhatWasFetched(const DownloadedPackage& package) {
    for (const QString& part : package.partFiles) download::removePartFile(part);
    platform::deleteTree(package.folder);
    platform::createFolder(package.folder);
}

}  // namespace

UnpackOutcome unpackPackage(const DownloadedPackage& package) {
    const UnpackOutcome outcome = unpackChecked(package);
    if (outcome != UnpackOutcome::Unpacked) removeWhatWasFetched(package);
    return outcome;
}

}  // namespace install
