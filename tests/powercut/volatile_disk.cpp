/*
 * Keeps each node's state twice in memory, as reads and lookups see it and as it is durable, and
 * mirrors only the durable tree into the backing folder. The constructor loads the backing folder
 * as both states, joining hard links by device and inode into one node, and records the tree it
 * found. Name operations change only the seen state; syncFile, syncFolder and syncAll copy seen
 * into durable, and writeBacking then brings the backing folder in line with the durable names.
 * Nodes are numbered from next_, starting at kRoot, and are never removed from nodes_, so a number
 * always refers to the same node.
 */
#include "volatile_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>

namespace {

timespec now() {
    // Zero-initialised, so a failed clock_gettime leaves a zero time rather than garbage.
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

bool readWhole(const std::string& path, std::string* data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) data->append(buffer, got);
    ::close(fd);
    // True only when reading ended at end of file; a read error leaves got negative.
    return got == 0;
}

}  // namespace

VolatileDisk::VolatileDisk(std::string backing) : backing_(std::move(backing)) {
    // The first node made takes next_ = kRoot, so it is the root; it gets one link because no
    // parent names it.
    add(true, 0755);
    nodes_[kRoot].links = 1;
    // Maps each backing file's device and inode to its node, so two backing names of one file load
    // as one node with two links.
    std::map<std::pair<dev_t, ino_t>, Ino> seen;
    load(backing_, kRoot, seen);
    std::vector<Ino> within;
    // placed_ starts as the loaded tree, so the first writeBacking only touches what differs from
    // it.
    collect(kRoot, "", placed_, within);
}

VolatileDisk::Ino VolatileDisk::add(bool folder, mode_t mode) {
    Node& made = nodes_[next_];
    made.folder = folder;
    // Type bits come from the folder flag and permission bits from mode & 07777; lstat's 0100644
    // gives S_IFREG | 0644.
    made.mode = made.durableMode = (folder ? S_IFDIR : S_IFREG) | (mode & 07777);
    made.mtime = made.ctime = now();
    return next_++;
}

void VolatileDisk::load(const std::string& path, Ino folder,
                        std::map<std::pair<dev_t, ino_t>, Ino>& seen) {
    DIR* listing = ::opendir(path.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string full = path + '/' + name;
        struct stat info {};
        // Entries that cannot be stat'd are skipped.
        if (::lstat(full.c_str(), &info) != 0) continue;
        Ino ino = 0;
        if (S_ISDIR(info.st_mode)) {
            ino = add(true, info.st_mode);
            load(full, ino, seen);
        } else if (S_ISREG(info.st_mode)) {
            const auto key = std::make_pair(info.st_dev, info.st_ino);
            if (seen.count(key)) {
                // A file already loaded under another name is reused; its link count rises below.
                ino = seen[key];
            } else {
                ino = seen[key] = add(false, info.st_mode);
                readWhole(full, &nodes_[ino].data);
                // Loaded bytes already count as durable, as they came from the disk.
                nodes_[ino].durableData = nodes_[ino].data;
            }
        } else {
            continue;  // links and devices are not for this disk
        }
        // Each name adds one link, so a file found under two names ends with two.
        nodes_[ino].links++;
        nodes_[ino].lastName = name;
        // Loaded names go into both maps, so they count as already synced.
        nodes_[folder].names[name] = nodes_[folder].durableNames[name] = ino;
    }
    ::closedir(listing);
}

VolatileDisk::Node* VolatileDisk::node(Ino ino) {
    const auto found = nodes_.find(ino);
    return found == nodes_.end() ? nullptr : &found->second;
}

VolatileDisk::Ino VolatileDisk::lookup(Ino parent, const std::string& name) {
    Node* folder = node(parent);
    // 0 can mean "not found" because numbering starts at kRoot = 1.
    if (!folder || !folder->folder) return 0;
    const auto found = folder->names.find(name);
    return found == folder->names.end() ? 0 : found->second;
}

int VolatileDisk::create(Ino parent, const std::string& name, mode_t mode, Ino* made) {
    return addNamed(parent, name, false, mode, made);
}

int VolatileDisk::makeFolder(Ino parent, const std::string& name, mode_t mode, Ino* made) {
    return addNamed(parent, name, true, mode, made);
}

int VolatileDisk::addNamed(Ino parent, const std::string& name, bool folder, mode_t mode,
                           Ino* made) {
    if (!node(parent) || !node(parent)->folder) return ENOTDIR;
    if (lookup(parent, name)) return EEXIST;
    *made = add(folder, mode);
    // The new node is named only in the seen names: its name becomes durable when the parent is
    // synced, its bytes when the file is.
    nodes_[*made].links = 1;
    nodes_[*made].lastName = name;
    nodes_[parent].names[name] = *made;
    return 0;
}

int VolatileDisk::unlink(Ino parent, const std::string& name) {
    const Ino ino = lookup(parent, name);
    if (!ino) return ENOENT;
    if (nodes_[ino].folder) return EISDIR;
    // The node itself stays in nodes_; only this name and one link go.
    nodes_[ino].links--;
    nodes_[parent].names.erase(name);
    return 0;
}

int VolatileDisk::removeFolder(Ino parent, const std::string& name) {
    const Ino ino = lookup(parent, name);
    if (!ino) return ENOENT;
    if (!nodes_[ino].folder) return ENOTDIR;
    if (!nodes_[ino].names.empty()) return ENOTEMPTY;
    nodes_[ino].links--;
    nodes_[parent].names.erase(name);
    return 0;
}

int VolatileDisk::rename(Ino parent, const std::string& name, Ino newParent,
                         const std::string& newName, unsigned flags) {
    const Ino moved = lookup(parent, name);
    if (!moved) return ENOENT;
    if (!node(newParent) || !node(newParent)->folder) return ENOTDIR;
    const Ino there = lookup(newParent, newName);
    // An exchange needs both names to exist and only swaps them, so every link count stays as it
    // was.
    if (flags & RENAME_EXCHANGE) {
        if (!there) return ENOENT;
        nodes_[parent].names[name] = there;
        nodes_[newParent].names[newName] = moved;
        return 0;
    }
    if (there && (flags & RENAME_NOREPLACE)) return EEXIST;
    // Two names of one file: rename does nothing and succeeds.
    if (there == moved) return 0;
    if (there) {
        Node& victim = nodes_[there];
        if (victim.folder && !nodes_[moved].folder) return EISDIR;
        if (!victim.folder && nodes_[moved].folder) return ENOTDIR;
        if (victim.folder && !victim.names.empty()) return ENOTEMPTY;
        // The replaced node loses one link; its node and any other names stay.
        victim.links--;
    }
    nodes_[parent].names.erase(name);
    nodes_[newParent].names[newName] = moved;
    nodes_[moved].lastName = newName;
    return 0;
}

int VolatileDisk::link(Ino ino, Ino newParent, const std::string& newName) {
    if (!node(ino)) return ENOENT;
    // Folders cannot be hard linked, as with link(2).
    if (nodes_[ino].folder) return EPERM;
    if (!node(newParent) || !node(newParent)->folder) return ENOTDIR;
    if (lookup(newParent, newName)) return EEXIST;
    nodes_[newParent].names[newName] = ino;
    nodes_[ino].links++;
    return 0;
}

void VolatileDisk::syncFile(Ino ino) {
    Node& file = nodes_[ino];
    // A folder handed to syncFile is synced as a folder, and syncFolder returns the favour for
    // files, so either works on any node.
    if (file.folder) return syncFolder(ino);
    // Nothing is written when bytes and mode are unchanged, so a repeated fsync costs nothing. The
    // version bump is what makes writeBacking rewrite the file, as Placed compares versions.
    if (file.durableData != file.data || file.durableMode != file.mode) {
        file.durableData = file.data;
        file.durableMode = file.mode;
        file.durableVersion++;
        writeBacking();
    }
}

void VolatileDisk::syncFolder(Ino ino) {
    Node& folder = nodes_[ino];
    if (!folder.folder) return syncFile(ino);
    // Only names are compared; a folder's mode is not made durable here.
    if (folder.durableNames != folder.names) {
        folder.durableNames = folder.names;
        writeBacking();
    }
}

void VolatileDisk::syncAll() {
    for (auto& [ino, each] : nodes_) {
        // The bump must come before the copy, since afterwards the two always compare equal.
        if (each.durableData != each.data || each.durableMode != each.mode) each.durableVersion++;
        each.durableData = each.data;
        each.durableMode = each.mode;
        each.durableNames = each.names;
    }
    writeBacking();
}

struct stat VolatileDisk::attributes(Ino ino) {
    const Node& each = nodes_[ino];
    struct stat info {};
    info.st_ino = ino;
    info.st_mode = each.mode;
    // Folders always report 2 links whatever the links field holds.
    info.st_nlink = each.folder ? 2 : each.links;
    info.st_size = each.folder ? 4096 : static_cast<off_t>(each.data.size());
    info.st_blksize = 4096;
    // Counted in 512-byte blocks, rounded up: 1000 bytes gives 2.
    info.st_blocks = (info.st_size + 511) / 512;
    info.st_mtim = info.st_atim = each.mtime;
    info.st_ctim = each.ctime;
    return info;
}

// A folder renamed into two synced folders shows in both; `within` keeps a walk finite.
void VolatileDisk::collect(Ino folder, const std::string& path, std::map<std::string, Placed>& out,
                           std::vector<Ino>& within) {
    // A folder already on the current walk path is skipped so a cycle ends; popping on return lets
    // the same folder still be walked under each unrelated path.
    if (std::find(within.begin(), within.end(), folder) != within.end()) return;
    within.push_back(folder);
    for (const auto& [name, ino] : nodes_[folder].durableNames) {
        const Node& each = nodes_[ino];
        const std::string full = path + '/' + name;
        // Paths start with '/', as "/sub/a", so backing_ + path is a full path.
        out[full] = Placed{ino, each.folder, each.durableVersion};
        if (each.folder) collect(ino, full, out, within);
    }
    within.pop_back();
}

void VolatileDisk::writeBacking() {
    std::map<std::string, Placed> wanted;
    std::vector<Ino> within;
    collect(kRoot, "", wanted, within);
    // Children sort after their folder: backwards, they go first.
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
        const auto want = wanted.find(it->first);
        if (want != wanted.end() && want->second.ino == it->second.ino) continue;
        std::error_code ignored;
        std::filesystem::remove_all(backing_ + it->first, ignored);
    }
    std::map<Ino, std::string> written;
    for (const auto& [path, want] : wanted) {
        const auto had = placed_.find(path);
        // A path is left untouched when its node, kind and version are unchanged and it still
        // exists.
        const bool same =
            had != placed_.end() && had->second == want && std::filesystem::exists(backing_ + path);
        if (want.folder) {
            if (!same) ::mkdir((backing_ + path).c_str(), 0755);
            continue;
        }
        // A node already written under another path in this pass gets a hard link to it, so the
        // backing folder keeps one inode per node as load expects.
        const auto other = written.find(want.ino);
        if (!same && other != written.end()) {
            ::unlink((backing_ + path).c_str());
            ::link((backing_ + other->second).c_str(), (backing_ + path).c_str());
        } else if (!same) {
            writeFile(backing_ + path, nodes_[want.ino]);
        }
        // emplace keeps the first path written for a node as the link source.
        written.emplace(want.ino, path);
    }
    // placed_ now matches the durable tree just written.
    placed_ = std::move(wanted);
}

void VolatileDisk::writeFile(const std::string& path, const Node& file) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    for (size_t done = 0; done < file.durableData.size();) {
        const ssize_t put =
            ::write(fd, file.durableData.data() + done, file.durableData.size() - done);
        // Stops on a write error or a write that puts nothing.
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    ::fchmod(fd, file.durableMode & 07777);
    ::close(fd);
}
