#include "catalog.h"

#include <gtest/gtest.h>

namespace {

using upgrade_server::compareVersions;
using upgrade_server::encodePathSegment;
using upgrade_server::isSafeName;

TEST(CompareVersions, DigitRunsCompareByValue) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"V2", "V10", -1},    {"v3.09", "v3.10", -1}, {"V2_3", "V2_3", 0}, {"V2_03", "V2_3", 0},
        {"V2_3u", "V2_3", 1}, {"V2", "W1", -1},       {"", "V1", -1},
    };
    for (const auto& c : cases) {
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
    EXPECT_EQ(encodePathSegment("a b/ü"), "a%20b%2F%C3%BC");
}

}  // namespace
