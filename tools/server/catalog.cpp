/*
 * Reads a catalog laid out as root/firmware/<model>/<version>/ plus root/tool, and turns it into
 * the text answers and file paths the upgrade server hands out. Each name taken from a request
 * passes isSafeName before it becomes a path segment, and firmware lookups go through modelFolder
 * and then versionFolder, so a public call checks the model, then the version, then the file name.
 * Versions are ordered by compareVersions. A readable list.txt or answer.txt replaces the computed
 * answer. Nothing is cached.
 */
#include "catalog.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

namespace upgrade_server {

namespace fs = std::filesystem;

namespace {

const char kNotesName[] = "notes.html";
const char kAnswerName[] = "answer.txt";
const char kSignatureSuffix[] = ".sig";
// "x.sig.part" does not end in ".sig", so a signature still being written needs this suffix of its
// own to stay out of the package candidates.
const char kSigningSuffix[] = ".sig.part";  // a signature being written

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Advances pos past the digits starting there; it returns an empty view when pos is not on a
// digit.
std::string_view digitRun(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

// Compares digit runs of any length without converting them to integers, so no run can overflow:
// after leading zeros are stripped (keeping one), the longer run is larger, and runs of equal
// length compare byte by byte. Worked: "09" against "10" becomes "9" against "10", shorter, so -1.
int compareNumbers(std::string_view a, std::string_view b) {
    const auto stripZeros = [](std::string_view s) {
        while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
        return s;
    };
    a = stripZeros(a);
    b = stripZeros(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A missing or unopenable file gives nothing, which is how the optional override files are
// detected; an existing empty file gives an empty string, and that string becomes the answer.
std::optional<std::string> readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Cuts at the first CR or LF, so "V1.2\r\n" gives "V1.2"; text without a line end is returned
// whole.
std::string firstLine(const std::string& text) {
    const std::size_t end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

// The error_code overload makes an unreadable or missing path give nothing instead of throwing.
std::optional<fs::path> regularFile(const fs::path& path) {
    std::error_code error;
    if (fs::is_regular_file(path, error)) return path;
    return std::nullopt;
}

// The phone's own version inside vnum ("<model>_<version>").
std::string currentVersion(const std::string& model, const std::string& vnum) {
    const std::string prefix = model + "_";
    if (vnum.starts_with(prefix)) return vnum.substr(prefix.size());
    const std::size_t cut = vnum.find('_');
    return cut == std::string::npos ? vnum : vnum.substr(cut + 1);
}

// Errors leave the list short or empty without reporting; the order is whatever the directory
// gives.
std::vector<std::string> subfolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error)) names.push_back(entry.path().filename().string());
    }
    return names;
}

// The files of a version folder that may be served as its package: neither the notes, the
// answer nor a signature.
std::vector<std::string> packageCandidates(const fs::path& versionFolder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(versionFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name != kNotesName && name != kAnswerName &&
            !name.ends_with(kSignatureSuffix) && !name.ends_with(kSigningSuffix)) {
            names.push_back(name);
        }
    }
    return names;
}

// The package is the first of them by name.
std::optional<std::string> packageName(const fs::path& versionFolder) {
    const std::vector<std::string> names = packageCandidates(versionFolder);
    if (names.empty()) return std::nullopt;
    return *std::min_element(names.begin(), names.end());
}

}  // namespace

// The set is built with an explicit length of 3 so that it contains NUL; a plain literal would end
// at the NUL.
bool isSafeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Walks both texts together. Where both sit on a digit, whole runs are compared by value;
// elsewhere bytes are compared as unsigned, so the comparison is case-sensitive ("V9" < "v1") and
// bytes above 127 sort after ASCII. If one text is a prefix of the other, the shorter one is
// smaller ("V1.0" < "V1.0.1").
int compareVersions(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const int order = compareNumbers(digitRun(a, i), digitRun(b, j));
            if (order != 0) return order;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Keeps the unreserved set and writes every other byte as %XX in upper-case hex, so a space
// becomes "%20" and each byte of a UTF-8 character is encoded on its own; the unsigned char passed
// to isalnum keeps high bytes in its defined range.
std::string encodePathSegment(std::string_view segment) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : segment) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

Catalog::Catalog(fs::path root) : root_(std::move(root)) {}

// Checking the name first means ".." or a '/' can never lead outside root/firmware.
std::optional<fs::path> Catalog::modelFolder(const std::string& model) const {
    if (!isSafeName(model)) return std::nullopt;
    const fs::path folder = root_ / "firmware" / model;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return std::nullopt;
    return folder;
}

std::optional<fs::path> Catalog::versionFolder(const std::string& model,
                                               const std::string& version) const {
    const auto models = modelFolder(model);
    if (!models || !isSafeName(version)) return std::nullopt;
    const fs::path folder = *models / version;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return std::nullopt;
    return folder;
}

// list.txt is returned verbatim. Otherwise only versions strictly above the phone's are kept,
// newest first, each followed by '&'. Worked: current "V2" with folders V1, V2, V3 and V10 gives
// "lV10&V3&". "V02" is equal to "V2", so it is left out.
std::string Catalog::versionList(const std::string& model, const std::string& vnum) const {
    const auto folder = modelFolder(model);
    if (!folder) return "e";
    if (const auto fixed = readWholeFile(*folder / "list.txt")) return *fixed;

    const std::string current = currentVersion(model, vnum);
    std::vector<std::string> newer;
    for (const std::string& version : subfolderNames(*folder)) {
        if (compareVersions(version, current) > 0) newer.push_back(version);
    }
    if (newer.empty()) return "n";
    std::sort(newer.begin(), newer.end(),
              [](const std::string& a, const std::string& b) { return compareVersions(a, b) > 0; });
    std::string answer = "l";
    for (const std::string& version : newer) answer += version + "&";
    return answer;
}

// Lists every candidate, not just the one packageName picks, so that a file named by answer.txt is
// included too.
std::vector<CatalogPackage> Catalog::packages() const {
    std::vector<CatalogPackage> packages;
    std::error_code error;
    for (const std::string& model : subfolderNames(root_ / "firmware")) {
        const auto models = modelFolder(model);
        if (!models) continue;
        for (const std::string& version : subfolderNames(*models)) {
            const auto folder = versionFolder(model, version);
            if (!folder) continue;
            for (const std::string& name : packageCandidates(*folder))
                packages.push_back({model, version, *folder / name});
        }
    }
    return packages;
}

std::optional<fs::path> Catalog::notesFile(const std::string& model,
                                           const std::string& version) const {
    const auto folder = versionFolder(model, version);
    if (!folder) return std::nullopt;
    return regularFile(*folder / kNotesName);
}

// answer.txt is returned verbatim. Otherwise the address is
// baseUrl/packages/<model>/<version>/<name>, with each segment percent-encoded; versionFile
// resolves those segments back to the file.
std::string Catalog::packageAnswer(const std::string& model, const std::string& version,
                                   const std::string& baseUrl) const {
    const auto folder = versionFolder(model, version);
    if (!folder) return "3";
    if (const auto fixed = readWholeFile(*folder / kAnswerName)) return *fixed;
    const auto name = packageName(*folder);
    if (!name) return "3";
    return baseUrl + "/packages/" + encodePathSegment(model) + "/" + encodePathSegment(version) +
           "/" + encodePathSegment(*name);
}

// isSafeName limits name to a direct child of the version folder, and any regular file there can
// be addressed, notes and signatures included.
std::optional<fs::path> Catalog::versionFile(const std::string& model, const std::string& version,
                                             const std::string& name) const {
    const auto folder = versionFolder(model, version);
    if (!folder || !isSafeName(name)) return std::nullopt;
    return regularFile(*folder / name);
}

// Only the first line of version.txt counts. Worked: "V1.10" against vnum "V1.2" compares 10 with
// 2, so "9".
std::string Catalog::toolAnswer(const std::string& vnum) const {
    if (vnum.empty()) return "5";
    const auto newest = readWholeFile(root_ / "tool" / "version.txt");
    if (!newest) return "3";
    return compareVersions(firstLine(*newest), vnum) > 0 ? "9" : "3";
}

std::optional<fs::path> Catalog::toolFile(const std::string& name) const {
    if (!isSafeName(name)) return std::nullopt;
    return regularFile(root_ / "tool" / name);
}

}  // namespace upgrade_server
