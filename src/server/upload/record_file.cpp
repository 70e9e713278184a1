/*
 * Finds a record file under CalData in the current folder and reads its first word, rejecting any
 * name that could reach outside that folder.
 */
#include "server/upload/record_file.h"

#include <fstream>
#include <iomanip>
#include <string_view>

namespace quillom {

std::optional<std::filesystem::path> existingRecord(const char* name) {
    if (!name) return std::nullopt;
    const std::string_view text(name);
    // Rejected before any disk access: "../x", "a/b" and "a\b" all give none.
    if (text.find("..") != std::string_view::npos || text.find_first_of("/\\") != text.npos) {
        return std::nullopt;
    }
    std::filesystem::path record = std::filesystem::path("CalData") / (std::string(text) + ".ini");
    std::error_code error;
    if (!std::filesystem::is_regular_file(record, error)) return std::nullopt;
    return record;
}

std::string firstWord(const std::filesystem::path& record, std::size_t limit) {
    std::ifstream in(record);
    std::string word;
    in >> std::setw(static_cast<int>(limit)) >> word;
    return word;
}

}  // namespace quillom
