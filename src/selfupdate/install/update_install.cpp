#include "update_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cstdio>
#include <vector>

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
    return makeParent(to) && std::rename(QFile::encodeName(from).constData(),
                                         QFile::encodeName(to).constData()) == 0;
}

// The new files beside their places, on the target's own disk, so that each
// goes in by rename; a copy that is not whole stops the install before any
// file of the target changed.
bool stage(const QString& unpacked, const QString& target, const QStringList& files) {
    platform::deleteTree(target + kNewFolder);
    for (const QString& file : files) {
        const QString staged = target + kNewFolder + file;
        const QString source = unpacked + '/' + file;
        if (!makeParent(staged) || !QFile::copy(source, staged) ||
            QFileInfo(staged).size() != QFileInfo(source).size()) {
            qCWarning(lcToolInstall).noquote() << "could not stage" << file;
            return false;
        }
        QFile::setPermissions(staged, QFile::permissions(source));
    }
    return true;
}

bool writeJournal(const QString& target, const std::vector<Entry>& entries) {
    QByteArray text;
    for (const Entry& entry : entries)
        text += (entry.path + (entry.replaces ? kReplaces : QString())).toUtf8() + '\n';
    return platform::writeFileWhole(target + kJournal, text);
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

bool putInPlace(const QString& target, const Entry& entry) {
    const QString place = target + entry.path;
    if (entry.replaces && !renameOver(place, target + kOldFolder + entry.path)) return false;
    return renameOver(target + kNewFolder + entry.path, place);
}

// A file with a kept one gets it back when it was moved aside; a file that
// had none goes once its new copy has left the staging folder.
void undo(const QString& target, const std::vector<Entry>& entries) {
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const QString place = target + entry->path;
        const QString kept = target + kOldFolder + entry->path;
        if (entry->replaces) {
            if (QFileInfo::exists(kept)) renameOver(kept, place);
        } else if (!QFileInfo::exists(target + kNewFolder + entry->path)) {
            QFile::remove(place);
        }
    }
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
    for (const QString& file : files)
        entries.push_back({file, QFileInfo::exists(target + file)});
    platform::deleteTree(target + kOldFolder);
    if (!writeJournal(target, entries)) {
        clearWorkFiles(target);
        return false;
    }
    for (const Entry& entry : entries) {
        if (putInPlace(target, entry)) continue;
        qCWarning(lcToolInstall).noquote() << "could not put in place" << entry.path;
        undo(target, entries);
        QFile::remove(target + kJournal);
        clearWorkFiles(target);
        return false;
    }
    // The journal going is the moment the new tool is the installed one.
    QFile::remove(target + kJournal);
    clearWorkFiles(target);
    return true;
}

bool undoInterruptedInstall(const QString& targetFolder) {
    const QString target = withSlash(targetFolder);
    if (!QFileInfo::exists(target + kJournal)) return false;
    qCWarning(lcToolInstall) << "undoing a tool update that was stopped half way";
    undo(target, readJournal(target));
    QFile::remove(target + kJournal);
    clearWorkFiles(target);
    return true;
}

}  // namespace selfupdate
