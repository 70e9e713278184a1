/*
 * Reads a whole file into memory and gzip-codes it with one deflate call, producing a gzip header,
 * the deflate stream and a gzip trailer. Nothing comes back when the file cannot be opened or the
 * stream does not finish.
 */
#include "gzip_body.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace upgrade_server {
namespace {

// zlib's window bits plus 16: a gzip header and trailer around the deflate stream.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

}  // namespace

std::optional<std::string> gzipOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound sizes the output for the worst case, so one Z_FINISH call can end the stream;
    // any other result gives nothing.
    std::string coded(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(coded.data());
    stream.avail_out = static_cast<uInt>(coded.size());
    const int result = deflate(&stream, Z_FINISH);
    coded.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return coded;
}

}  // namespace upgrade_server
