#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace upgrade_server {

// The whole file gzip-coded, as a server that compresses whatever it serves sends it;
// nothing when the file cannot be read. Made in memory.
std::optional<std::string> gzipOf(const std::filesystem::path& file);

}  // namespace upgrade_server
