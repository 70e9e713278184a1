#include "platform/whole_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "platform/durable_file.h"
#include "platform/file_ops.h"

namespace platform {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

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

// A full disk may show only at the flush, when the file system allocates.
bool writeAndFlush(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

bool holds(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

bool renameInPlace(const QString& prepared, const QString& path) {
    return ::rename(native(prepared).constData(), native(path).constData()) == 0 &&
           syncFolder(QFileInfo(path).path());
}

// A folder that a write makes is on the disk only once the folder holding it is
// flushed: otherwise a power cut takes the folder, and the record placed in it, away.
void createFolderDurably(const QString& folder) {
    QStringList missing;
    for (QString made = QDir::cleanPath(folder); !QFileInfo::exists(made);
         made = QFileInfo(made).path())
        missing.prepend(made);
    createFolder(folder);
    for (const QString& made : missing) syncFolder(QFileInfo(made).path());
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
        if (entry.size() == 0 || !syncFile(entry.filePath())) return false;
        ++files;
    }
    return files > 0 && syncFolder(folder);
}

// For file systems that cannot exchange two names: the earlier folder steps
// aside for a moment, and comes back when the new one cannot go in.
bool moveAsideThenIn(const QString& prepared, const QString& path) {
    const QString aside = prepared + QStringLiteral(".old");
    deleteTree(aside);
    if (::rename(native(path).constData(), native(aside).constData()) != 0) return false;
    if (!renameInPlace(prepared, path)) {
        ::rename(native(aside).constData(), native(path).constData());
        return false;
    }
    deleteTree(aside);
    return true;
}

// The exchange leaves no moment without a folder at path; afterwards the
// prepared name holds the earlier folder.
bool swapInPlace(const QString& prepared, const QString& path) {
    if (!QFileInfo::exists(path)) return renameInPlace(prepared, path);
    if (::renameat2(AT_FDCWD, native(prepared).constData(), AT_FDCWD, native(path).constData(),
                    RENAME_EXCHANGE) != 0)
        return (errno == EINVAL || errno == ENOSYS) && moveAsideThenIn(prepared, path);
    if (!syncFolder(QFileInfo(path).path())) return false;
    deleteTree(prepared);
    return true;
}

}  // namespace

QString preparedPathFor(const QString& path) {
    const QFileInfo place(QDir::cleanPath(path));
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
    createFolderDurably(QFileInfo(prepared).path());
    // One that cannot be made is found empty by the check.
    QFile(prepared).open(QIODevice::WriteOnly | QIODevice::Truncate);
    return prepared;
}

QString WholeWrites::preparedFolder(const QString& path) {
    const QString prepared = add(path, Kind::WriterFolder);
    deleteTree(prepared);  // what a writer that stopped half way left there
    createFolderDurably(QFileInfo(prepared).path());
    createFolder(prepared);
    return prepared;
}

bool WholeWrites::writeFile(const QString& path, const QByteArray& bytes) {
    const QString prepared = add(path, Kind::Written, bytes);
    return writeAndFlush(prepared, bytes) && holds(prepared, bytes);
}

void WholeWrites::adopt(WholeWrites& other) {
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    other.entries_.clear();
}

bool WholeWrites::whole(const Entry& entry) {
    switch (entry.kind) {
        case Kind::WriterFile:
            return QFileInfo(entry.prepared).size() > 0 && syncFile(entry.prepared);
        case Kind::WriterFolder:
            return flushedWithFiles(entry.prepared);
        case Kind::Written:
            return holds(entry.prepared, entry.bytes);
    }
    return false;
}

bool WholeWrites::place(const Entry& entry) {
    switch (entry.kind) {
        case Kind::WriterFile:
            return renameInPlace(entry.prepared, entry.path);
        case Kind::WriterFolder:
            return swapInPlace(entry.prepared, entry.path);
        case Kind::Written:
            return renameInPlace(entry.prepared, entry.path) && holds(entry.path, entry.bytes);
    }
    return false;
}

bool WholeWrites::putInPlace() {
    const bool placed = std::all_of(entries_.begin(), entries_.end(), whole) &&
                        std::all_of(entries_.begin(), entries_.end(), place);
    discard();
    return placed;
}

void WholeWrites::discard() {
    for (const Entry& entry : entries_) deleteTree(entry.prepared);
    entries_.clear();
}

bool writeFileWhole(const QString& path, const QByteArray& bytes) {
    WholeWrites write;
    return write.writeFile(path, bytes) && write.putInPlace();
}

}  // namespace platform
