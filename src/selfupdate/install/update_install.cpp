#include "update_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/durable_file.h"
#include "platform/file_ops.h"
#include "platform/whole_file.h"

Q_LOGGING_CATEGORY(lcToolInstall, "kestrup.selfupdate")

namespace selfupdate {
namespace {

const QString kNewFolder = QStringLiteral(".update-new/");
const QString kOldFolder = QStringLiteral(".update-old/");
const QString kJournal = QStringLiteral(".update-journal");
// A journal line: the file's path in the target, and whether it replaced one.
const QString kReplaces = QStringLiteral("\treplaces");

struct Entry {
    QString path;  // relative to the target folder
    bool replaces = false;
};

bool makeParent(const QString& path) { return QDir().mkpath(QFileInfo(path).absolutePath()); }

// rename(2): replaces what is at `to` in one step.
bool renameOver(const QString& from, const QString& to) {
    return makeParent(to) &&
           std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Each folder that holds one of paths, up to the target, deepest first: a
// rename or a link is on the disk once these are synced.
bool syncFoldersOf(const QString& target, const QStringList& paths) {
    const QString top = QDir::cleanPath(target);
    std::set<QString> folders;
    for (const QString& path : paths)
        for (QString folder = QFileInfo(target + path).path(); folder.startsWith(top);
             folder = QFileInfo(folder).path())
            folders.insert(folder);
    bool synced = true;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (QFileInfo(*folder).isDir()) synced = platform::syncFolder(*folder) && synced;
    return synced;
}

// The new files beside their places, on the target's own disk, so that each
// goes in by rename; each is synced, so that a rename that reaches the disk
// never brings an empty file. A copy that is not whole stops the install
// before any file of the target changed.
bool stage(const QString& unpacked, const QString& target, const QStringList& files) {
    platform::deleteTree(target + kNewFolder);
    for (const QString& file : files) {
        const QString staged = target + kNewFolder + file;
        if (!makeParent(staged)) {
            qCWarning(lcToolInstall).noquote() << "stage: cannot make the folder of" << staged;
            return false;
        }
        if (const platform::Status copied = platform::copyFileSynced(unpacked + '/' + file, staged);
            !copied) {
            qCWarning(lcToolInstall).noquote() << "stage:" << copied.failure().text();
            return false;
        }
    }
    return true;
}

bool writeJournal(const QString& target, const std::vector<Entry>& entries) {
    QByteArray text;
    for (const Entry& entry : entries)
        text += (entry.path + (entry.replaces ? kReplaces : QString())).toUtf8() + '\n';
    const platform::Status written = platform::writeFileWhole(target + kJournal, text);
    if (!written) qCWarning(lcToolInstall).noquote() << "journal:" << written.failure().text();
    return written.ok();
}

std::vector<Entry> readJournal(const QString& target) {
    QFile journal(target + kJournal);
    std::vector<Entry> entries;
    if (!journal.open(QIODevice::ReadOnly)) return entries;
    for (const QByteArray& line : journal.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.isEmpty()) continue;
        const bool replaces = text.endsWith(kReplaces);
        entries.push_back({replaces ? text.chopped(kReplaces.size()) : text, replaces});
    }
    return entries;
}

QStringList pathsOf(const std::vector<Entry>& entries, const QString& prefix = {}) {
    QStringList paths;
    for (const Entry& entry : entries) paths << prefix + entry.path;
    return paths;
}

// Every file to be replaced gets a second name in .update-old/ (a link, or a
// synced copy where the disk has no links), on the disk before any new file goes
// in: a program's place is never empty, and what the undo needs is there
// whatever reached the disk.
bool keepOldFiles(const QString& target, const std::vector<Entry>& entries) {
    std::vector<Entry> replaced;
    for (const Entry& entry : entries) {
        if (!entry.replaces) continue;
        const QString kept = target + kOldFolder + entry.path;
        if (!makeParent(kept)) return false;
        if (const platform::Status keptAside = platform::keepSecondName(target + entry.path, kept);
            !keptAside) {
            qCWarning(lcToolInstall).noquote() << "keep aside:" << keptAside.failure().text();
            return false;
        }
        replaced.push_back(entry);
    }
    return syncFoldersOf(target, pathsOf(replaced, kOldFolder));
}

// A rename over the old file: the place holds the old file or the new one.
bool putInPlace(const QString& target, const Entry& entry) {
    return renameOver(target + kNewFolder + entry.path, target + entry.path);
}

// A file with a kept one gets it back (a rename onto the same file does
// nothing); a file that had none goes. Safe to run again after a cut at any
// moment: the journal goes only once this is on the disk.
bool undo(const QString& target, const std::vector<Entry>& entries) {
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const QString place = target + entry->path;
        const QString kept = target + kOldFolder + entry->path;
        if (!entry->replaces)
            QFile::remove(place);
        else if (QFileInfo::exists(kept))
            renameOver(kept, place);
    }
    return syncFoldersOf(target, pathsOf(entries));
}

// From here the target holds what the renames left; synced after, so that the
// work files never outlive a journal on the disk.
void removeJournal(const QString& target) {
    QFile::remove(target + kJournal);
    platform::syncFolder(target);
}

void clearWorkFiles(const QString& target) {
    platform::deleteTree(target + kNewFolder);
    platform::deleteTree(target + kOldFolder);
}

QString withSlash(const QString& folder) { return folder.endsWith('/') ? folder : folder + '/'; }

}  // namespace

bool installUpdate(const QString& unpackedFolder, const QString& targetFolder) {
    const QString target = withSlash(targetFolder);
    const QStringList files = platform::filesBelow(unpackedFolder);
    if (files.isEmpty() || !stage(unpackedFolder, target, files)) {
        clearWorkFiles(target);
        return false;
    }
    std::vector<Entry> entries;
    for (const QString& file : files) entries.push_back({file, QFileInfo::exists(target + file)});
    platform::deleteTree(target + kOldFolder);
    if (!writeJournal(target, entries)) {
        clearWorkFiles(target);
        return false;
    }
    bool placed = keepOldFiles(target, entries);
    for (auto entry = entries.begin(); placed && entry != entries.end(); ++entry) {
        placed = putInPlace(target, *entry);
        if (!placed) qCWarning(lcToolInstall).noquote() << "could not put in place" << entry->path;
    }
    // Every new name on the disk before the journal goes.
    if (!placed || !syncFoldersOf(target, pathsOf(entries))) {
        if (!undo(target, entries)) return false;  // the journal stays for the next start
        removeJournal(target);
        clearWorkFiles(target);
        return false;
    }
    // The journal going is the moment the new tool is the installed one.
    removeJournal(target);
    clearWorkFiles(target);
    return true;
}

bool undoInterruptedInstall(const QString& targetFolder) {
    const QString target = withSlash(targetFolder);
    if (!QFileInfo::exists(target + kJournal)) return false;
    qCWarning(lcToolInstall) << "undoing a tool update that was stopped half way";
    if (!undo(target, readJournal(target))) return true;  // tried again at the next start
    removeJournal(target);
    clearWorkFiles(target);
    return true;
}

}  // namespace selfupdate
