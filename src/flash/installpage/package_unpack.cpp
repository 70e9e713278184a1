/*
 * Checks a downloaded package and unpacks it in place, in this order: size, vendor signature,
 * archive listing, disk room, extraction and the presence of config/piclist.cfg. Each failed step
 * refuses with the step, the file and the reason. unpackPackage runs these checks and, on any
 * outcome but Unpacked, removes the part files and empties the work folder.
 */
#include "package_unpack.h"

#include <QFileInfo>
#include <utility>

#include "disk_room.h"
#include "net/download_rules.h"
#include "platform/archive.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"

namespace install {
namespace {

UnpackResult refused(platform::Failure failure) {
    return {UnpackOutcome::Refused, std::move(failure)};
}

UnpackResult unpackChecked(const DownloadedPackage& package) {
    const QString path = package.folder + QLatin1Char('/') + package.name;
    const QFileInfo file(path);
    // An empty name, a missing file or any other size is refused, and the reason gives both sizes,
    // e.g. "1000 of 2048 bytes".
    if (package.name.isEmpty() || !file.isFile() || file.size() != package.expectedSize)
        return refused({QStringLiteral("check the size of"), path,
                        QStringLiteral("%1 of %2 bytes").arg(file.size()).arg(package.expectedSize)});
    // 7z reads no byte of a package the vendor did not sign for this phone.
    if (const platform::Status signedPackage = signing::checkPackageSignature(
            path, package.signatureFile, package.publicKey, package.label);
        !signedPackage)
        return refused(signedPackage.failure());
    // Listing first gives the unpacked size for the room check, so nothing is extracted onto a
    // disk that cannot hold it.
    const platform::ArchiveListing listing = platform::listArchive(path);
    if (listing.problem) return refused({QStringLiteral("list"), path, *listing.problem});
    // Lack of room gets its own outcome, NoRoom, rather than Refused.
    if (!roomFor({{package.folder, listing.unpackedBytes}}))
        return {UnpackOutcome::NoRoom,
                platform::Failure(QStringLiteral("find room in"), package.folder,
                                  QStringLiteral("%1 bytes unpacked do not fit")
                                      .arg(listing.unpackedBytes))};
    // The archive and output paths are given relative to programFolder, where the extraction runs.
    const platform::Status unpacked = platform::extractArchive(
        {QStringLiteral("x"), platform::kPackageFolderName + QLatin1Char('/') + package.name,
         QStringLiteral("-o") + platform::kPackageFolderName},
        package.programFolder);
    if (!unpacked) return refused(unpacked.failure());
    const QString dataFileList = package.folder + QStringLiteral("/config/piclist.cfg");
    if (!QFileInfo(dataFileList).isFile())
        return refused({QStringLiteral("find"), dataFileList, QStringLiteral("not in the package")});
    // A default result means Unpacked, with no failure.
    return {};
}

// A refused package leaves nothing behind that a retry could take for good.
void removeWhatWasFetched(const DownloadedPackage& package) {
    for (const QString& part : package.partFiles) download::removePartFile(part);
    // The folder is deleted and then made again, so it is present and empty afterwards.
    platform::deleteTree(package.folder);
    platform::createFolder(package.folder);
}

}  // namespace

UnpackResult unpackPackage(const DownloadedPackage& package) {
    UnpackResult result = unpackChecked(package);
    if (result.outcome != UnpackOutcome::Unpacked) removeWhatWasFetched(package);
    return result;
}

}  // namespace install
