#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quillom {

// CalData/<name>.ini relative to the current folder, when it is a file. None for no name and
// for a name that could lead out of CalData ("..", "/" or "\").
std::optional<std::filesystem::path> existingRecord(const char* name);

// The record's first whitespace-delimited word, of at most `limit` bytes; empty when the file
// cannot be read or holds no word.
std::string firstWord(const std::filesystem::path& record, std::size_t limit);

}  // namespace quillom
