/*
 * Pins down the text helpers of the firmware namespace: version order and its agreement with the
 * upgrade server's own order, the test-version marker, ReplaceAll, splitting a phone identity into
 * model and version, and reading an ampersand-ended version list.
 */
#include "server/firmware_texts.h"

#include <gtest/gtest.h>

#include "catalog.h"
#include "support/version_order.h"

namespace {

using namespace firmware;

// The tool takes a version for newer exactly when the server does: one table, both orders.
TEST(VersionOrder, IsTheServersOrder) {
    // Each row is checked in both argument orders, so the order must be antisymmetric, and also
    // against upgrade_server::compareVersions, so the tool and the server agree.
    for (const auto& c : kVersionOrders) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order);
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.order);
        EXPECT_EQ(upgrade_server::compareVersions(c.a, c.b), c.order);
    }
    // V10 must count as newer by number, since as text it would sort before V2. V1 and both V2
    // entries are dropped, and the kept versions stay in their input order.
    EXPECT_EQ(newerVersions({"V3", "V1", "V2", "V10", "V2"}, "V2"), QStringList({"V3", "V10"}));
}

TEST(TestVersionMarker, IsAddedBeforeALastLowercaseLetterFromUToZOnly) {
    const std::pair<const char*, const char*> table[] = {
        {"V1.0u", "V1.0_测试版_u"}, {"V2z", "V2_测试版_z"}, {"V1.0t", "V1.0t"},
        {"V1.0U", "V1.0U"},         {"V3", "V3"},           {"", ""},
    };
    // Each row must round-trip: unmarking the listed text gives the version back, even for rows
    // left unchanged, such as "V1.0t" (t is before u) or "V1.0U" (uppercase).
    for (const auto& [version, listed] : table) {
        SCOPED_TRACE(version);
        EXPECT_EQ(MarkTestVersion(version), listed);
        EXPECT_EQ(UnmarkTestVersion(listed), version);
    }
    // A listed text ending in a test letter but without the marker is kept whole.
    EXPECT_EQ(UnmarkTestVersion("A_long_text_v"), "A_long_text_v");
}

TEST(ReplaceAll, ReplacesEveryOccurrenceAndNeverLoops) {
    EXPECT_EQ(ReplaceAll("A1*B*C", "*", "_"), "A1_B_C");
    EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "a");  // searched again from the start
    EXPECT_EQ(ReplaceAll("a*b", "*", "**"), "a**b");
    // An empty pattern must leave the text unchanged rather than insert the replacement between
    // characters.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(IdentityText, ModelVersionAndDataCopyFlag) {
    struct Case {
        const char* text;
        const char* identity;
        const char* model;
        const char* version;
        bool dataCopy;
    };
    const Case cases[] = {
        {"ZELfail*A1_V2_3", "A1_V2_3", "A1", "V2_3", true},
        {"A1_V2", "A1_V2", "A1", "V2", true},
        {"A1*B_C", "B_C", "B", "C", true},
        {"ZEL84_V1", "ZEL84_V1", "ZEL84", "V1", false},
        {"QX2047*X_Y", "X_Y", "X", "Y", false},
        {"NOUNDERSCORE", "NOUNDERSCORE", "", "NOUNDERSCORE", true},
    };
    // IsDataCopyModel is asked of the whole text, while the split works on the identity. E.g.
    // "ZELfail*A1_V2_3" gives the identity "A1_V2_3", model A1 and version V2_3. Without any
    // underscore the model is empty and the whole identity is the version.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsDataCopyModel(c.text), c.dataCopy);
        EXPECT_EQ(identityOf(c.text), c.identity);
        const Split split = splitAtFirstUnderscore(c.identity);
        EXPECT_EQ(split.head, c.model);
        EXPECT_EQ(split.tail, c.version);
    }
}

TEST(VersionList, TakesEveryVersionEndedByAnAmpersand) {
    // Text after the last '&' is not a version, so "V1&V2&V3" yields only V1 and V2, and a lone
    // "V1" yields nothing.
    EXPECT_EQ(versionsOfList("V1&V2&V3"), QStringList({"V1", "V2"}));
    EXPECT_EQ(versionsOfList("V10_0&V2_3&"), QStringList({"V10_0", "V2_3"}));
    EXPECT_TRUE(versionsOfList("").isEmpty());
    EXPECT_TRUE(versionsOfList("V1").isEmpty());
}

}  // namespace
