/*
 * Narrows permissions on records using std::filesystem. makePrivateFolder creates a folder and
 * sets it owner-only, and keepPrivate applies owner-only modes to a file, or to a folder and
 * everything below it.
 */
#include "private_files.h"

#include <filesystem>

#include "file_ops.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kPrivateFolder = fs::perms::owner_all;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;

bool makePrivate(const fs::path& path, const fs::file_status& status) {
    std::error_code error;
    if (fs::is_directory(status))
        fs::permissions(path, kPrivateFolder, error);
    else if (fs::is_regular_file(status))
        fs::permissions(path, kPrivateFile, error);
    // Links and other kinds of entry are left as they are and count as success.
    return !error;
}

}  // namespace

bool makePrivateFolder(const QString& folder) {
    if (!createFolder(folder)) return false;
    std::error_code error;
    // The result of the permission change is ignored; only creating the folder decides the result.
    fs::permissions(fs::path(folder.toStdString()), kPrivateFolder, error);
    return true;
}

bool keepPrivate(const QString& path) {
    const fs::path top(path.toStdString());
    std::error_code error;
    const fs::file_status status = fs::symlink_status(top, error);
    if (error || !makePrivate(top, status)) return false;
    if (!fs::is_directory(status)) return true;
    bool allKept = true;
    // Folders are made private before they are entered; links are neither changed nor followed.
    for (fs::recursive_directory_iterator entry(top, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code step;
        // allKept comes last, so one failure does not stop the rest from being changed. A failed
        // status read counts as a failure.
        allKept = makePrivate(entry->path(), entry->symlink_status(step)) && !step && allKept;
    }
    return allKept && !error;
}

}  // namespace platform
