/*
 * Checks a range table's limited entries, indices 0 to 6 and 13 to 19, against fixed ceilings and
 * against a saved copy.
 */
#include "range_table.h"

namespace meta {
namespace {

constexpr std::size_t kLimited = 7;
constexpr std::size_t kSecondRun = 13;
constexpr std::int32_t kFirstLimit = 6650;
constexpr std::int32_t kSecondLimit = 1000000;

}  // namespace

bool rangeTableWithinLimits(const RangeTable& table) {
    for (std::size_t i = 0; i < kLimited; ++i)
        if (table[i] > kFirstLimit || table[kSecondRun + i] > kSecondLimit) return false;
    return true;
}

bool rangeTableRestored(const RangeTable& phone, const RangeTable& saved) {
    for (std::size_t i = 0; i < kLimited; ++i)
        if (phone[i] != saved[i] || phone[kSecondRun + i] != saved[kSecondRun + i]) return false;
    // Reached only when the limited entries match the saved table.
    return rangeTableWithinLimits(phone);
}

}  // namespace meta
