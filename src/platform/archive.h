#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/failure.h"

namespace platform {

// What 7z's listing of an archive says before it is unpacked.
struct ArchiveListing {
    // Why 7z must not unpack this archive, or nothing when it may. It is refused when it
    // cannot be listed, or when an entry has an absolute name or a ".." component, is a link
    // or a special file, bears the name of an earlier entry, or is a file whose size the
    // listing does not give. 7z itself would quietly re-root such names or let the later
    // entry win and still report success, so the unpacked folder would not hold what the
    // archive seemed to; a file of no given size could fill the disk.
    std::optional<QString> problem;
    // The bytes its files take once unpacked.
    qint64 unpackedBytes = 0;
};

// Lists the archive as a 7z archive and nothing else (7z l -slt -t7z): one of any other
// format is refused unread, so that of 7z's many readers only the one the tool needs ever
// parses bytes from outside.
ArchiveListing listArchive(const QString& archive);

// Vets the text of a technical listing (7z l -slt) as listArchive vets the one it makes.
ArchiveListing readListing(const QString& technicalListing);

// Runs 7z (beside the program first, else on PATH) with this argument vector, for example
// x, the archive and -o with the target folder, without a terminal, and waits for it. The
// archive is read as 7z, whatever it holds. Only exit code 0 means every file came out
// whole: a damaged entry (CRC) or a full disk ends with another. The failure names the
// command, the exit code and 7z's own error lines ("exit code 2: ERROR: CRC Failed :
// image.bin"), or says 7z could not be run.
Status extractArchive(const QStringList& arguments, const QString& workingFolder = {});

}  // namespace platform
