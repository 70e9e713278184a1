/*
 * Folder and name helpers over std::filesystem and Qt's directory listing. Each filesystem call
 * takes an error_code, so none throws and each result is a bool or a value. moveContents calls
 * itself where a folder meets an existing folder, which merges the two. The name helpers only
 * examine strings and never touch the disk.
 */
#include "file_ops.h"

#include <QDir>
#include <QDirIterator>
#include <algorithm>
#include <filesystem>

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::path native(const QString& path) { return fs::path(path.toStdString()); }

}  // namespace

bool deleteTree(const QString& path) {
    std::error_code error;
    fs::remove_all(native(path), error);
    // Success is judged by what remains, not by the error; symlink_status does not follow a link,
    // so a dangling link left behind counts as something left.
    return !fs::exists(fs::symlink_status(native(path), error));
}

bool createFolder(const QString& path) {
    std::error_code error;
    fs::create_directories(native(path), error);
    return fs::is_directory(native(path), error);
}

bool copyTree(const QString& source, const QString& target) {
    std::error_code error;
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    // create_directories also makes the target's missing parents, which fs::copy does not make.
    if (fs::is_directory(native(source), error)) fs::create_directories(native(target), error);
    fs::copy(native(source), native(target), options, error);
    // A successful copy clears the error_code, so only the copy's outcome decides the result.
    return !error;
}

bool moveContents(const QString& sourceFolder, const QString& targetFolder) {
    std::error_code error;
    if (!fs::is_directory(native(sourceFolder), error)) return false;
    fs::create_directories(native(targetFolder), error);
    bool allMoved = true;
    for (const auto& entry : fs::directory_iterator(native(sourceFolder), error)) {
        const fs::path destination = native(targetFolder) / entry.path().filename();
        std::error_code step;
        // A folder that meets an existing folder is merged: its contents move in recursively, then
        // the source folder is removed. The recursive call sits left of && so it runs even after
        // an earlier entry failed.
        if (entry.is_directory(step) && fs::is_directory(destination, step)) {
            allMoved = moveContents(QString::fromStdString(entry.path().string()),
                                    QString::fromStdString(destination.string())) &&
                       allMoved;
            fs::remove_all(entry.path(), step);
            continue;
        }
        if (!entry.is_directory(step)) fs::remove(destination, step);
        fs::rename(entry.path(), destination, step);
        if (step) {
            // Another file system: copy, then remove the original.
            fs::copy(entry.path(), destination,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, step);
            // A failed copy makes the result false but keeps the original, and the loop goes on
            // with the remaining entries.
            allMoved = !step && allMoved;
            if (!step) fs::remove_all(entry.path(), step);
        }
    }
    return allMoved;
}

QString firstEntryWithPrefix(const QString& folder, const QString& prefix) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                               QDir::Hidden | QDir::System);
    // Case-insensitive order with exact comparison as the tie-break is a total order, so "Abc"
    // always sorts before "abc" and the same entry is found however the listing came.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    for (const QString& name : names)
        if (name.startsWith(prefix, Qt::CaseInsensitive)) return name;
    return {};
}

bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains('/') && !name.contains('\\') && !name.contains(QChar(0));
}

bool isAbsoluteName(const QString& name) {
    // Only the first two characters are checked, so "C:file" counts as absolute.
    const bool drive = name.size() >= 2 && name[0].isLetter() && name[1] == ':';
    return name.startsWith('/') || name.startsWith('\\') || drive;
}

QStringList nameComponents(const QString& name) {
    QStringList components;
    // Only empty and "." parts are dropped and ".." is kept; for example "a\.\b//../c" gives a, b,
    // .., c.
    for (const QString& part : QString(name).replace('\\', '/').split('/', Qt::SkipEmptyParts))
        if (part != QStringLiteral(".")) components.append(part);
    return components;
}

QStringList filesBelow(const QString& folder) {
    QStringList names;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) names << QDir(folder).relativeFilePath(files.next());
    names.sort();
    return names;
}

}  // namespace platform
