// powercut: a FUSE file system over a backing folder that keeps in memory what a disk might
// not hold yet, so that a test can cut the power at any durability point and look at what a
// reboot would find.
//
//   powercut [--cut-at N] [--trace FILE] [--no-links] BACKING MOUNTPOINT
//
// --no-links refuses every hard link with EPERM, as exFAT and FAT do.
// Durability points are every fsync, fdatasync, create, mkdir, rename, link, unlink and
// rmdir. With --cut-at the power goes right after the N-th: the memory is dropped, and that
// call and every later one fail with EIO until the unmount. SIGUSR1 cuts and unmounts at
// once; SIGTERM or an unmount without a cut end it cleanly, with everything written. The
// trace file gets a line per point ("N op name"), "cut" when the power goes and, at the end,
// "points <count>".

#define FUSE_USE_VERSION 35
#include <fuse_lowlevel.h>
#include <signal.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "volatile_disk.h"

namespace {

// The process's single state, shared by every handler, the signal handler and main. points counts
// durability points so far; once cut becomes true it stays true for the rest of the run.
struct Run {
    std::unique_ptr<VolatileDisk> disk;
    std::string backing;
    long cutAt = 0;
    bool noLinks = false;
    long points = 0;
    bool cut = false;
    FILE* trace = nullptr;
    fuse_session* session = nullptr;
};
Run run;
// Written by the SIGUSR1 handler and read by gone and main, hence volatile sig_atomic_t.
volatile sig_atomic_t cutAsked = 0;

// Idempotent, so a second request or signal writes no second "cut" line.
void cutNow() {
    if (run.cut) return;
    run.cut = true;
    if (run.trace) std::fprintf(run.trace, "cut\n");
}

// Counts a point; true when the power goes with it.
bool point(const char* what, const std::string& name) {
    // The count rises before the check, so with cutAt 3 the third point cuts. cutAt 0 never
    // matches because the first point is 1.
    ++run.points;
    if (run.trace) std::fprintf(run.trace, "%ld %s %s\n", run.points, what, name.c_str());
    if (run.cutAt == run.points) cutNow();
    return run.cut;
}

// Every handler calls this first. It turns a pending SIGUSR1 into a cut and answers EIO itself, so
// the handler returns at once and the request gets exactly one reply.
bool gone(fuse_req_t req) {
    if (cutAsked) cutNow();
    if (!run.cut) return false;
    fuse_reply_err(req, EIO);
    return true;
}

// The timeouts stay zero from value-initialisation, so the kernel caches neither the entry nor its
// attributes.
void replyEntry(fuse_req_t req, VolatileDisk::Ino ino) {
    fuse_entry_param entry{};
    entry.ino = ino;
    entry.attr = run.disk->attributes(ino);
    fuse_reply_entry(req, &entry);
}

// After a point: EIO if the power went with it, else the entry.
void replyMade(fuse_req_t req, int error, VolatileDisk::Ino ino, const char* what,
               const char* name) {
    // A call the disk refused is answered with its error and counts as no point.
    if (error) return static_cast<void>(fuse_reply_err(req, error));
    if (point(what, name)) return static_cast<void>(fuse_reply_err(req, EIO));
    replyEntry(req, ino);
}

void replyDone(fuse_req_t req, int error, const char* what, const std::string& name) {
    if (error) return static_cast<void>(fuse_reply_err(req, error));
    fuse_reply_err(req, point(what, name) ? EIO : 0);
}

void doLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    if (gone(req)) return;
    const auto ino = run.disk->lookup(parent, name);
    if (!ino) return static_cast<void>(fuse_reply_err(req, ENOENT));
    replyEntry(req, ino);
}

void doGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    if (gone(req)) return;
    if (!run.disk->node(ino)) return static_cast<void>(fuse_reply_err(req, ENOENT));
    const struct stat info = run.disk->attributes(ino);
    fuse_reply_attr(req, &info, 0);
}

void doSetattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int set, fuse_file_info*) {
    if (gone(req)) return;
    VolatileDisk::Node* node = run.disk->node(ino);
    if (!node) return static_cast<void>(fuse_reply_err(req, ENOENT));
    // Only permission bits change; the file type bits are kept.
    if (set & FUSE_SET_ATTR_MODE) node->mode = (node->mode & S_IFMT) | (attr->st_mode & 07777);
    // A size change truncates the data or extends it with zeros.
    if (set & FUSE_SET_ATTR_SIZE) node->data.resize(static_cast<size_t>(attr->st_size));
    if (set & FUSE_SET_ATTR_MTIME) node->mtime = attr->st_mtim;
    if (set & FUSE_SET_ATTR_MTIME_NOW) clock_gettime(CLOCK_REALTIME, &node->mtime);
    clock_gettime(CLOCK_REALTIME, &node->ctime);
    const struct stat info = run.disk->attributes(ino);
    fuse_reply_attr(req, &info, 0);
}

void doMknod(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, dev_t) {
    if (gone(req)) return;
    // Only regular files can be made this way; any other node type gets EPERM.
    if (!S_ISREG(mode)) return static_cast<void>(fuse_reply_err(req, EPERM));
    VolatileDisk::Ino made = 0;
    const int error = run.disk->create(parent, name, mode, &made);
    replyMade(req, error, made, "create", name);
}

void doMkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
    if (gone(req)) return;
    VolatileDisk::Ino made = 0;
    const int error = run.disk->makeFolder(parent, name, mode, &made);
    replyMade(req, error, made, "mkdir", name);
}

void doUnlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
    if (gone(req)) return;
    replyDone(req, run.disk->unlink(parent, name), "unlink", name);
}

void doRmdir(fuse_req_t req, fuse_ino_t parent, const char* name) {
    if (gone(req)) return;
    replyDone(req, run.disk->removeFolder(parent, name), "rmdir", name);
}

void doRename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent,
              const char* newName, unsigned flags) {
    if (gone(req)) return;
    // The trace shows a rename as "old new".
    replyDone(req, run.disk->rename(parent, name, newParent, newName, flags), "rename",
              std::string(name) + " " + newName);
}

void doLink(fuse_req_t req, fuse_ino_t ino, fuse_ino_t newParent, const char* newName) {
    if (gone(req)) return;
    // This is checked after gone, so after a cut a link still gets EIO rather than EPERM.
    if (run.noLinks) return static_cast<void>(fuse_reply_err(req, EPERM));
    replyMade(req, run.disk->link(ino, newParent, newName), ino, "link", newName);
}

void doOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    if (gone(req)) return;
    VolatileDisk::Node* node = run.disk->node(ino);
    if (!node) return static_cast<void>(fuse_reply_err(req, ENOENT));
    // Truncation on open changes only the memory and is not a point.
    if (fi->flags & O_TRUNC) node->data.clear();
    fuse_reply_open(req, fi);
}

void doCreate(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode,
              fuse_file_info* fi) {
    if (gone(req)) return;
    VolatileDisk::Ino made = 0;
    const int error = run.disk->create(parent, name, mode, &made);
    if (error) return static_cast<void>(fuse_reply_err(req, error));
    // As with mknod, a cut here answers EIO although the node is already in memory.
    if (point("create", name)) return static_cast<void>(fuse_reply_err(req, EIO));
    fuse_entry_param entry{};
    entry.ino = made;
    entry.attr = run.disk->attributes(made);
    fuse_reply_create(req, &entry, fi);
}

void doRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
    if (gone(req)) return;
    const std::string& data = run.disk->node(ino)->data;
    // An offset past the end gives an empty reply. With 10 bytes of data, offset 8 and size 4096,
    // 2 bytes are sent.
    const size_t from = std::min(static_cast<size_t>(off), data.size());
    fuse_reply_buf(req, data.data() + from, std::min(size, data.size() - from));
}

void doWrite(fuse_req_t req, fuse_ino_t ino, const char* buf, size_t size, off_t off,
             fuse_file_info*) {
    if (gone(req)) return;
    VolatileDisk::Node* node = run.disk->node(ino);
    const size_t end = static_cast<size_t>(off) + size;
    // Writing past the end zero-fills the gap. A write is no point, so its bytes stay in memory
    // until a sync.
    if (node->data.size() < end) node->data.resize(end);
    std::memcpy(node->data.data() + off, buf, size);
    clock_gettime(CLOCK_REALTIME, &node->mtime);
    fuse_reply_write(req, size);
}

void doFsync(fuse_req_t req, fuse_ino_t ino, int datasync, fuse_file_info*) {
    if (gone(req)) return;
    // The sync runs before the point is counted, so when the cut falls on this fsync the sync has
    // already been done while the caller is still told EIO.
    run.disk->syncFile(ino);
    fuse_reply_err(
        req, point(datasync ? "fdatasync" : "fsync", run.disk->node(ino)->lastName) ? EIO : 0);
}

void doFsyncdir(fuse_req_t req, fuse_ino_t ino, int, fuse_file_info*) {
    if (gone(req)) return;
    run.disk->syncFolder(ino);
    fuse_reply_err(req, point("fsyncdir", run.disk->node(ino)->lastName) ? EIO : 0);
}

void doOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    if (gone(req)) return;
    VolatileDisk::Node* node = run.disk->node(ino);
    // A missing node gets ENOTDIR as well.
    if (!node || !node->folder) return static_cast<void>(fuse_reply_err(req, ENOTDIR));
    fuse_reply_open(req, fi);
}

void doReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
    if (gone(req)) return;
    // The names are copied into one list so that an offset indexes a stable position, with "." and
    // ".." first.
    std::vector<std::pair<std::string, VolatileDisk::Ino>> names{{".", ino}, {"..", ino}};
    for (const auto& named : run.disk->node(ino)->names) names.push_back(named);
    std::vector<char> buffer(size);
    size_t used = 0;
    for (size_t i = static_cast<size_t>(off); i < names.size(); ++i) {
        struct stat info {};
        info.st_ino = names[i].second;
        info.st_mode = run.disk->node(names[i].second)->mode;
        const size_t need =
            fuse_add_direntry(req, buffer.data() + used, size - used, names[i].first.c_str(), &info,
                              static_cast<off_t>(i + 1));
        // fuse_add_direntry returns the size it needs without writing when the entry does not fit,
        // so the listing stops there.
        if (need > size - used) break;
        used += need;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void doStatfs(fuse_req_t req, fuse_ino_t) {
    if (gone(req)) return;
    struct statvfs info {};
    // Free-space figures are those of the backing folder.
    statvfs(run.backing.c_str(), &info);
    fuse_reply_statfs(req, &info);
}

// Ending the loop makes main unmount. The cut itself is recorded after the loop, so nothing is
// synced.
void askCut(int) {
    cutAsked = 1;
    if (run.session) fuse_session_exit(run.session);
}

int usage() {
    std::fprintf(stderr,
                 "usage: powercut [--cut-at N] [--trace FILE] [--no-links] BACKING MOUNTPOINT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> places;
    std::string tracePath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option given without its value falls through into places, which then fails the count
        // check. A value that is not a number reads as 0, meaning no cut.
        if (argument == "--cut-at" && i + 1 < argc)
            run.cutAt = std::atol(argv[++i]);
        else if (argument == "--trace" && i + 1 < argc)
            tracePath = argv[++i];
        else if (argument == "--no-links")
            run.noLinks = true;
        else
            places.push_back(argument);
    }
    if (places.size() != 2) return usage();
    run.backing = places[0];
    run.disk = std::make_unique<VolatileDisk>(run.backing);
    // Line buffering puts each point in the trace file as it happens, so a reader can follow a
    // running mount.
    if (!tracePath.empty() && (run.trace = std::fopen(tracePath.c_str(), "w")))
        std::setvbuf(run.trace, nullptr, _IOLBF, 0);

    fuse_lowlevel_ops ops{};
    ops.lookup = doLookup;
    ops.getattr = doGetattr;
    ops.setattr = doSetattr;
    ops.mknod = doMknod;
    ops.mkdir = doMkdir;
    ops.unlink = doUnlink;
    ops.rmdir = doRmdir;
    ops.rename = doRename;
    ops.link = doLink;
    ops.open = doOpen;
    ops.create = doCreate;
    ops.read = doRead;
    ops.write = doWrite;
    ops.fsync = doFsync;
    ops.opendir = doOpendir;
    ops.readdir = doReaddir;
    ops.fsyncdir = doFsyncdir;
    ops.statfs = doStatfs;

    // fuse_args takes char*, so the arguments live in writable arrays.
    char name[] = "powercut";
    char option[] = "-o";
    char options[] = "fsname=powercut,subtype=powercut";
    char* fuseArgv[] = {name, option, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
    run.session = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    if (!run.session || fuse_session_mount(run.session, places[1].c_str()) != 0) return 1;
    struct sigaction cut {};
    cut.sa_handler = askCut;
    // SIGUSR1 is installed on its own; fuse_set_signal_handlers makes SIGTERM and the like end the
    // loop cleanly.
    sigaction(SIGUSR1, &cut, nullptr);
    fuse_set_signal_handlers(run.session);
    // Printed only after a successful mount, so a parent reading stdout knows the mount point is
    // ready.
    std::printf("mounted\n");
    std::fflush(stdout);

    fuse_session_loop(run.session);
    if (cutAsked) cutNow();
    // Memory reaches the backing folder only when there was no cut; after a cut the backing holds
    // just what was made durable before it.
    if (!run.cut) run.disk->syncAll();
    fuse_remove_signal_handlers(run.session);
    fuse_session_unmount(run.session);
    fuse_session_destroy(run.session);
    if (run.trace) {
        // The final count is what a no-cut run reports for choosing later cut points.
        std::fprintf(run.trace, "points %ld\n", run.points);
        std::fclose(run.trace);
    }
    return 0;
}
