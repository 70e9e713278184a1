/*
 * Checks version comparison over the shared table of ordered pairs, both ways round; which names
 * pass as one folder entry; and percent-encoding of a URL path segment.
 */
#include "catalog.h"

#include <gtest/gtest.h>

#include "support/version_order.h"

namespace {

using upgrade_server::compareVersions;
using upgrade_server::encodePathSegment;
using upgrade_server::isSafeName;

TEST(CompareVersions, DigitRunsCompareByValue) {
    for (const auto& c : kVersionOrders) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compareVersions(c.a, c.b), c.order);
        EXPECT_EQ(compareVersions(c.b, c.a), -c.order);
    }
}

TEST(IsSafeName, RefusesWhatCouldLeaveTheFolder) {
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "../x"})
        EXPECT_FALSE(isSafeName(bad)) << bad;
    for (const char* good : {"V2_3", "pkg.7z", "..x", "tmp.rar.sig"})
        EXPECT_TRUE(isSafeName(good)) << good;
}

TEST(EncodePathSegment, KeepsUnreservedCharactersOnly) {
    EXPECT_EQ(encodePathSegment("V2_3-a.b~"), "V2_3-a.b~");
    // The space and the slash become escapes, and ü is escaped byte by byte as UTF-8.
    EXPECT_EQ(encodePathSegment("a b/ü"), "a%20b%2F%C3%BC");
}

}  // namespace
