/*
 * Reads Unix permission bits with std::filesystem without following symlinks, prints them in octal
 * and checks them against the owner-only modes.
 */
#include "private_modes.h"

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string octal(fs::perms mode) {
    char text[8];
    // Owner read and write plus group read gives "0640"; only the mask bits are printed.
    std::snprintf(text, sizeof text, "0%03o", static_cast<unsigned>(mode & fs::perms::mask));
    return text;
}

bool isPrivate(const fs::file_status& status) {
    const fs::perms mode = status.permissions() & fs::perms::mask;
    // A symlink's own status is never a directory, so a link is judged as a file and must be 0600.
    if (fs::is_directory(status)) return mode == fs::perms::owner_all;
    return mode == (fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace

std::string modeOf(const QString& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path.toStdString(), error);
    if (error || !fs::exists(status)) return "missing";
    return octal(status.permissions());
}

std::string notPrivate(const QString& path) {
    std::string open;
    const auto check = [&open](const fs::path& entry, const fs::file_status& status) {
        if (!isPrivate(status)) open += entry.string() + ": " + octal(status.permissions()) + "\n";
    };
    std::error_code error;
    const fs::path top(path.toStdString());
    check(top, fs::symlink_status(top, error));
    // A file, or a top that cannot be read as a folder, ends the check after the top itself.
    if (!fs::is_directory(top, error)) return open;
    for (const auto& entry : fs::recursive_directory_iterator(top, error))
        check(entry.path(), entry.symlink_status());
    return open;
}
