/*
 * Decides which part of a file to send for a Range request, and builds the validators that
 * If-Range is checked against. validatorsOf stats the file and derives an ETag and an HTTP date
 * from its size, modification time and inode. chooseRange takes those current validators together
 * with the raw Range and If-Range headers and returns a Whole, Partial or Unsatisfiable ByteRange.
 * contentRange then formats the header for the chosen range. Any header it cannot read falls back
 * to the whole body, never to an error.
 */
#include "byte_range.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace upgrade_server {

namespace {

// Strips only spaces and tabs, the whitespace HTTP allows around header values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Accepts only a complete run of decimal digits; empty text, a sign, trailing bytes or a value
// above 2^64-1 give nothing, and chooseRange turns that into the whole body.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Formatted by hand: strftime's day and month names follow the process locale.
std::string httpDate(std::time_t time) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

// A blank or absent If-Range sets no condition; otherwise it must equal the ETag, or the date
// exactly as httpDate formats it, byte for byte.
bool ifRangeMatches(std::string_view ifRange, const Validators& current) {
    ifRange = trimmed(ifRange);
    if (ifRange.empty()) return true;
    // A weak tag never matches If-Range.
    return ifRange == current.etag ||
           (current.lastModifiedIsStrong && ifRange == current.lastModified);
}

}  // namespace

std::optional<Validators> validatorsOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    char tag[96];
    std::snprintf(
        tag, sizeof tag, "\"%llx-%llx%09lx-%llx\"", static_cast<unsigned long long>(info.st_size),
        static_cast<unsigned long long>(info.st_mtim.tv_sec),
        static_cast<long>(info.st_mtim.tv_nsec), static_cast<unsigned long long>(info.st_ino));
    // The seconds come first and the nanoseconds follow at a fixed width, so one tag never stands
    // for two modification times; the date is strong only once its second is earlier than now.
    return Validators{tag, httpDate(info.st_mtim.tv_sec), info.st_mtim.tv_sec < std::time(nullptr)};
}

// Worked for size 1000: "bytes=-200" gives 800..999, "bytes=500-" gives 500..999, "bytes=0-5000"
// is cut to 0..999, "bytes=1000-" is unsatisfiable, and "bytes=5-3" gives the whole body.
ByteRange chooseRange(const std::string& rangeHeader, const std::string& ifRange,
                      std::uint64_t size, const Validators& current) {
    const ByteRange whole{ByteRange::Kind::Whole, 0, size};
    std::string_view ranges = trimmed(rangeHeader);
    if (ranges.empty() || !ifRangeMatches(ifRange, current)) return whole;
    if (!ranges.starts_with("bytes=")) return whole;
    ranges = trimmed(ranges.substr(6));
    const std::size_t dash = ranges.find('-');
    if (dash == std::string_view::npos || ranges.find(',') != std::string_view::npos) return whole;

    const std::string_view firstText = trimmed(ranges.substr(0, dash));
    const std::string_view lastText = trimmed(ranges.substr(dash + 1));
    const ByteRange unsatisfiable{ByteRange::Kind::Unsatisfiable, 0, 0};
    if (firstText.empty()) {
        const auto suffix = parseNumber(lastText);
        if (!suffix) return whole;
        // A zero suffix or an empty body leaves no byte to send.
        if (*suffix == 0 || size == 0) return unsatisfiable;
        const std::uint64_t length = std::min(*suffix, size);
        return {ByteRange::Kind::Partial, size - length, length};
    }
    const auto first = parseNumber(firstText);
    if (!first) return whole;
    // On an empty body last stays 0 and the first >= size test below makes every range
    // unsatisfiable, so last - first + 1 never wraps.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!lastText.empty()) {
        const auto given = parseNumber(lastText);
        if (!given || *given < *first) return whole;
        last = std::min(*given, last);
    }
    if (*first >= size) return unsatisfiable;
    return {ByteRange::Kind::Partial, *first, last - *first + 1};
}

// For Partial 800 + 200 of 1000 this gives "bytes 800-999/1000".
std::string contentRange(const ByteRange& range, std::uint64_t size) {
    if (range.kind == ByteRange::Kind::Unsatisfiable) return "bytes */" + std::to_string(size);
    return "bytes " + std::to_string(range.first) + "-" +
           std::to_string(range.first + range.length - 1) + "/" + std::to_string(size);
}

}  // namespace upgrade_server
