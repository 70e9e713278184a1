// Any Range and If-Range header: a partial answer always lies inside the body.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "byte_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first 8 bytes give the body size, most significant first, so 00 00 00 00 00 00 01 00
    // means 256; shorter inputs are skipped.
    if (size < 8) return 0;
    std::uint64_t bodySize = 0;
    for (int i = 0; i < 8; ++i) bodySize = (bodySize << 8) | data[i];
    const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
    // Text before the first newline is the Range header and the rest is If-Range; without a
    // newline If-Range is empty.
    const std::size_t split = text.find('\n');
    const std::string range = text.substr(0, split);
    const std::string ifRange = split == std::string::npos ? std::string() : text.substr(split + 1);

    const upgrade_server::Validators current{"\"tag\"", "Tue, 15 Dec 2026 10:00:00 GMT", true};
    const auto chosen = upgrade_server::chooseRange(range, ifRange, bodySize, current);
    if (chosen.kind == upgrade_server::ByteRange::Kind::Partial) {
        // The end is tested as length against bodySize - first, so first + length can never
        // overflow.
        if (chosen.length == 0 || chosen.first >= bodySize ||
            chosen.length > bodySize - chosen.first)
            std::abort();
    }
    upgrade_server::contentRange(chosen, bodySize);
    return 0;
}
