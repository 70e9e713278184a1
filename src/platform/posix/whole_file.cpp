/*
 * Replaces files and folders so that a reader sees either the old contents or the complete new
 * ones, also after a power cut. WholeWrites collects entries, each giving a target path a prepared
 * sibling '.name.part'. That sibling is filled by writeFile, or by an outside writer after
 * preparedFile or preparedFolder, and failures while preparing are only noted, keeping the first.
 * putInPlace checks every entry, then renames or exchanges each into place with the folders
 * flushed, and always discards the prepared names. writeFileWhole does all of this for one byte
 * array.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "native_path.h"
#include "platform/durable_file.h"
#include "platform/file_ops.h"

namespace platform {
namespace {


bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

// A full disk may show only at the flush, when the file system allocates. A link at the
// prepared name is never written through.
Status writeAndFlush(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(native(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return Failure::ofErrno(QStringLiteral("create"), path);
    // errno is read before the close can change it.
    const auto failedTo = [&](const QString& step) {
        const Failure failure = Failure::ofErrno(step, path);
        ::close(fd);
        return failure;
    };
    if (!writeAll(fd, bytes)) return failedTo(QStringLiteral("write"));
    // fsync comes before any rename, so the final name never shows a file whose data is not yet on
    // the disk.
    if (::fsync(fd) != 0) return failedTo(QStringLiteral("flush"));
    if (::close(fd) != 0) return Failure::ofErrno(QStringLiteral("close"), path);
    return {};
}

Status holds(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("read back"), path, file.errorString());
    // The whole file is compared with bytes, so any difference in length or content fails.
    if (file.readAll() != bytes)
        return Failure(QStringLiteral("read back"), path, QStringLiteral("not what was written"));
    return {};
}

Status renameInPlace(const QString& prepared, const QString& path) {
    if (::rename(native(prepared).constData(), native(path).constData()) != 0)
        return Failure::ofErrno(QStringLiteral("rename ") + prepared + QStringLiteral(" to"), path);
    // A rename is on the disk only once the folder holding the name is flushed.
    if (!syncFolder(QFileInfo(path).path()))
        return Failure::ofErrno(QStringLiteral("flush the folder of"), path);
    return {};
}

// A folder that a write makes is on the disk only once the folder holding it is
// flushed: otherwise a power cut takes the folder, and the record placed in it, away.
Status createFolderDurably(const QString& folder) {
    QStringList missing;
    // Walks up from folder and collects each level that does not exist yet, outermost first. For
    // /a/b/c with only /a present, missing becomes /a/b, /a/b/c.
    for (QString made = QDir::cleanPath(folder); !QFileInfo::exists(made);
         made = QFileInfo(made).path())
        missing.prepend(made);
    if (!createFolder(folder)) return Failure::ofErrno(QStringLiteral("make the folder"), folder);
    // Each new folder's parent is flushed, outermost first, so every new entry down to the target
    // is on the disk.
    for (const QString& made : missing) syncFolder(QFileInfo(made).path());
    return {};
}

// At least one file, none of them empty, everything flushed.
bool flushedWithFiles(const QString& folder) {
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    int files = 0;
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        if (entry.isDir()) {
            if (!syncFolder(entry.filePath())) return false;
            continue;
        }
        // An empty file, or one that will not flush, fails the whole folder at once.
        if (entry.size() == 0 || !syncFile(entry.filePath())) return false;
        ++files;
    }
    // A tree without a single file fails; the top folder is flushed last.
    return files > 0 && syncFolder(folder);
}

// For file systems that cannot exchange two names: the earlier folder steps
// aside for a moment, and comes back when the new one cannot go in.
Status moveAsideThenIn(const QString& prepared, const QString& path) {
    const QString aside = prepared + QStringLiteral(".old");
    // A '.old' folder left by an earlier interrupted move is removed first, so the rename aside
    // does not run into it.
    deleteTree(aside);
    if (::rename(native(path).constData(), native(aside).constData()) != 0)
        return Failure::ofErrno(QStringLiteral("move aside"), path);
    if (const Status placed = renameInPlace(prepared, path); !placed) {
        ::rename(native(aside).constData(), native(path).constData());
        syncFolder(QFileInfo(path).path());
        return placed;
    }
    deleteTree(aside);
    return {};
}

// The exchange leaves no moment without a folder at path; afterwards the
// prepared name holds the earlier folder.
Status swapInPlace(const QString& prepared, const QString& path) {
    // With nothing at path there is nothing to exchange, so a plain rename places the folder.
    if (!QFileInfo::exists(path)) return renameInPlace(prepared, path);
    if (::renameat2(AT_FDCWD, native(prepared).constData(), AT_FDCWD, native(path).constData(),
                    RENAME_EXCHANGE) != 0) {
        // EINVAL or ENOSYS means the file system or kernel does not offer RENAME_EXCHANGE, so the
        // two-rename way is taken instead.
        if (errno == EINVAL || errno == ENOSYS) return moveAsideThenIn(prepared, path);
        return Failure::ofErrno(QStringLiteral("exchange ") + prepared + QStringLiteral(" with"),
                                path);
    }
    if (!syncFolder(QFileInfo(path).path()))
        return Failure::ofErrno(QStringLiteral("flush the folder of"), path);
    // After the exchange the prepared name holds the earlier folder, which is deleted.
    deleteTree(prepared);
    return {};
}

}  // namespace

QString preparedPathFor(const QString& path) {
    const QFileInfo place(QDir::cleanPath(path));
    // Example: /data/rec.bin gives /data/.rec.bin.part, hidden and in the same folder, so the
    // rename stays within one file system.
    return place.dir().filePath(QStringLiteral(".") + place.fileName() + QStringLiteral(".part"));
}

WholeWrites::~WholeWrites() { discard(); }

QString WholeWrites::add(const QString& path, Kind kind, const QByteArray& bytes) {
    const QString place = QDir::cleanPath(path);
    entries_.push_back(Entry{place, preparedPathFor(place), kind, bytes});
    return entries_.back().prepared;
}

QString WholeWrites::preparedFile(const QString& path) {
    const QString prepared = add(path, Kind::WriterFile);
    // Failures are noted rather than returned: the caller gets the path either way and learns of
    // the failure from putInPlace.
    note(createFolderDurably(QFileInfo(prepared).path()));
    QFile file(prepared);
    // Truncate empties a part file left by an earlier run. The file closes when it goes out of
    // scope, so the writer can open it again.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        note(Failure(QStringLiteral("create"), prepared, file.errorString()));
    return prepared;
}

QString WholeWrites::preparedFolder(const QString& path) {
    const QString prepared = add(path, Kind::WriterFolder);
    deleteTree(prepared);  // what a writer that stopped half way left there
    note(createFolderDurably(QFileInfo(prepared).path()));
    if (!createFolder(prepared))
        note(Failure::ofErrno(QStringLiteral("make the folder"), prepared));
    return prepared;
}

Status WholeWrites::writeFile(const QString& path, const QByteArray& bytes) {
    const QString prepared = add(path, Kind::Written, bytes);
    Status written = writeAndFlush(prepared, bytes);
    // The file is read back only after the write and flush succeeded.
    if (written) written = holds(prepared, bytes);
    note(written);
    return written;
}

void WholeWrites::adopt(WholeWrites& other) {
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    other.entries_.clear();
    // The other's first failure is kept only when this object has none yet; the other is left
    // empty either way.
    if (other.firstFailure_) note(*other.firstFailure_);
    other.firstFailure_.reset();
}

void WholeWrites::note(const Status& status) {
    // Only the first failure is kept, so the report names the step that broke first.
    if (!status && !firstFailure_) firstFailure_ = status.failure();
}

Status WholeWrites::whole(const Entry& entry) {
    switch (entry.kind) {
        case Kind::WriterFile:
            // A writer file that stayed empty counts as a failed writer.
            if (QFileInfo(entry.prepared).size() == 0)
                return Failure(QStringLiteral("check"), entry.prepared,
                               QStringLiteral("the writer left it empty"));
            if (!syncFile(entry.prepared))
                return Failure::ofErrno(QStringLiteral("flush"), entry.prepared);
            return {};
        case Kind::WriterFolder:
            if (!flushedWithFiles(entry.prepared))
                return Failure(QStringLiteral("check"), entry.prepared,
                               QStringLiteral("no files, an empty file, or not flushed"));
            return {};
        case Kind::Written:
            return holds(entry.prepared, entry.bytes);
    }
    // Reached only for a kind value outside the enumerators.
    return Failure(QStringLiteral("check"), entry.prepared, QStringLiteral("an unknown kind"));
}

Status WholeWrites::place(const Entry& entry) {
    switch (entry.kind) {
        case Kind::WriterFile:
            return renameInPlace(entry.prepared, entry.path);
        case Kind::WriterFolder:
            return swapInPlace(entry.prepared, entry.path);
        case Kind::Written:
            if (const Status renamed = renameInPlace(entry.prepared, entry.path); !renamed)
                return renamed;
            // The file is read back once more at its final name after the rename.
            return holds(entry.path, entry.bytes);
    }
    return Failure(QStringLiteral("check"), entry.prepared, QStringLiteral("an unknown kind"));
}

Status WholeWrites::putInPlace() {
    const Status placed = checkThenPlace();
    // discard runs whether placing succeeded or not, removing any prepared names still left over
    // and clearing every entry.
    discard();
    return placed;
}

Status WholeWrites::checkThenPlace() const {
    // A failure noted while preparing stops everything before any check.
    if (firstFailure_) return *firstFailure_;
    for (const Entry& entry : entries_)
        if (const Status checked = whole(entry); !checked) return checked;
    for (const Entry& entry : entries_)
        if (const Status placed = place(entry); !placed) return placed;
    return {};
}

void WholeWrites::discard() {
    for (const Entry& entry : entries_) deleteTree(entry.prepared);
    entries_.clear();
    firstFailure_.reset();
}

Status writeFileWhole(const QString& path, const QByteArray& bytes) {
    WholeWrites write;
    // On a failed write the early return still leaves the destructor's discard to remove the part
    // file.
    if (const Status written = write.writeFile(path, bytes); !written) return written;
    return write.putInPlace();
}

}  // namespace platform
