#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A disk that holds in memory what the programs see, and in a backing folder only what a
// real disk would keep through a power cut under the strict model: a file's bytes and mode
// once the file is synced, a folder's names once the folder is synced. A cut is simply
// never looking at memory again: the backing folder is the disk after the reboot.
class VolatileDisk {
  public:
    using Ino = std::uint64_t;
    static constexpr Ino kRoot = 1;

    struct Node {
        bool folder = false;
        mode_t mode = 0;
        std::string data;                  // what reads see
        std::map<std::string, Ino> names;  // what lookups see
        std::string durableData;
        mode_t durableMode = 0;
        std::map<std::string, Ino> durableNames;
        std::uint64_t durableVersion = 0;
        nlink_t links = 0;
        timespec mtime{};
        timespec ctime{};
        std::string lastName;  // for the trace only
    };

    // Takes the backing folder's files and folders as the durable and the seen state.
    explicit VolatileDisk(std::string backing);

    Node* node(Ino ino);
    // 0 when parent has no such name.
    Ino lookup(Ino parent, const std::string& name);

    // Each returns 0 or an errno value; a new node's number goes to *made.
    int create(Ino parent, const std::string& name, mode_t mode, Ino* made);
    int makeFolder(Ino parent, const std::string& name, mode_t mode, Ino* made);
    int unlink(Ino parent, const std::string& name);
    int removeFolder(Ino parent, const std::string& name);
    int rename(Ino parent, const std::string& name, Ino newParent, const std::string& newName,
               unsigned flags);
    int link(Ino ino, Ino newParent, const std::string& newName);

    // The file's bytes and mode reach the disk.
    void syncFile(Ino ino);
    // The folder's names reach the disk.
    void syncFolder(Ino ino);
    // A clean unmount: everything reaches the disk.
    void syncAll();

    struct stat attributes(Ino ino);

  private:
    struct Placed {
        Ino ino;
        bool folder;
        std::uint64_t version;
        bool operator==(const Placed&) const = default;
    };
    Ino add(bool folder, mode_t mode);
    // A new file or folder under its first name in parent.
    int addNamed(Ino parent, const std::string& name, bool folder, mode_t mode, Ino* made);
    void load(const std::string& path, Ino folder, std::map<std::pair<dev_t, ino_t>, Ino>& seen);
    void collect(Ino folder, const std::string& path, std::map<std::string, Placed>& out,
                 std::vector<Ino>& within);
    // Makes the backing folder hold exactly the durable tree.
    void writeBacking();
    void writeFile(const std::string& path, const Node& node);

    std::string backing_;
    std::map<Ino, Node> nodes_;
    Ino next_ = kRoot;
    std::map<std::string, Placed> placed_;  // what the backing folder holds
};
