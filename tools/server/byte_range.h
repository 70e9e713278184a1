#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace upgrade_server {

// What identifies one version of a served file, for If-Range.
struct Validators {
    std::string etag;          // strong, quoted
    std::string lastModified;  // HTTP date
    // A date is a usable validator only once its second has passed: two versions written
    // within one second share it.
    bool lastModifiedIsStrong = false;
};

// Validators of a file on disk: the ETag changes with size, modification time and inode, so a
// file rewritten in place or replaced by rename gets a new one.
std::optional<Validators> validatorsOf(const std::filesystem::path& file);

// What part of a body of `size` bytes to send.
struct ByteRange {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

// Applies one Range header ("bytes=a-b", "bytes=a-", "bytes=-n") to a body, honouring If-Range:
// a validator that does not match the current file means the whole body. Several ranges or a
// malformed header also give the whole body, which HTTP allows a server to send.
ByteRange chooseRange(const std::string& rangeHeader, const std::string& ifRange,
                      std::uint64_t size, const Validators& current);

// "bytes first-last/size", or "bytes */size" for an unsatisfiable range.
std::string contentRange(const ByteRange& range, std::uint64_t size);

}  // namespace upgrade_server
