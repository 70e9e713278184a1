// The upgrade server's answers, read from their first byte.

#include "net/server_answer.h"

#include <gtest/gtest.h>

using namespace net::answer;

namespace {

// Stands for a request that got no body at all. An empty body is a different case, which the
// tables below read as unknown rather than as no answer.
const std::optional<QByteArray> kFailed = std::nullopt;

}  // namespace

TEST(ServerAnswer, ToolQuestion) {
    // A body's first byte gives the code even when it is no named code: "7 later" gives 7, and
    // "<html>" gives the value of '<' minus '0'.
    const std::pair<std::optional<QByteArray>, int> cases[] = {
        {QByteArray("9"), kFollows},
        {QByteArray("3"), kNothingNewer},
        {QByteArray("5"), kServerPage},
        {QByteArray("7 later"), 7},
        {QByteArray("<html>"), '<' - '0'},
        {QByteArray(), kUnknown},
        {kFailed, kNoAnswer},
    };
    for (const auto& [body, code] : cases)
        EXPECT_EQ(toolAnswer(body), code) << (body ? body->constData() : "(failed)");
    // Both 3 and 5 mean there is no newer tool. A following tool (9) and a failed request do not.
    EXPECT_TRUE(meansNoNewerTool(toolAnswer(QByteArray("3"))));
    EXPECT_TRUE(meansNoNewerTool(toolAnswer(QByteArray("5"))));
    EXPECT_FALSE(meansNoNewerTool(toolAnswer(QByteArray("9"))));
    EXPECT_FALSE(meansNoNewerTool(toolAnswer(kFailed)));
}

TEST(ServerAnswer, VersionList) {
    const struct {
        std::optional<QByteArray> body;
        int code;
        QByteArray versions;
    } cases[] = {
        {QByteArray("lV2.0&V2.1&"), kFollows, "V2.0&V2.1&"},
        {QByteArray("l"), kFollows, ""},
        {QByteArray("<html>503</html>"), kServerPage, {}},
        {QByteArray("e"), kError, {}},
        {QByteArray("n"), kNothingNewer, {}},
        {QByteArray("x"), kUnknown, {}},
        {QByteArray(), kUnknown, {}},
        {kFailed, kNoAnswer, {}},
    };
    // In these cases only the "l" answer carries versions, namely the body after its first byte,
    // which may be empty. Every other code leaves the versions empty.
    for (const auto& c : cases) {
        const VersionList answer = versionListAnswer(c.body);
        EXPECT_EQ(answer.code, c.code) << (c.body ? c.body->constData() : "(failed)");
        EXPECT_EQ(answer.versions, c.versions);
    }
}

TEST(ServerAnswer, PackageAddress) {
    const struct {
        std::optional<QByteArray> body;
        int code;
        QString address;
    } cases[] = {
        {QByteArray("http://host/packages/Z8/V2.0/p.7z"), kFollows,
         "http://host/packages/Z8/V2.0/p.7z"},
        {QByteArray("1"), 1, {}},
        {QByteArray("2"), 2, {}},
        {QByteArray("3"), 3, {}},
        {QByteArray("5"), 5, {}},
        {QByteArray("4"), kUnknown, {}},
        {QByteArray("<html>"), kUnknown, {}},
        {QByteArray(), kUnknown, {}},
        {kFailed, kNoAnswer, {}},
    };
    // A full address comes back with kFollows. The digits 1, 2, 3 and 5 come back as their own
    // code, while 4, a page and an empty body are unknown, and none of these carries an address.
    for (const auto& c : cases) {
        const PackageAddress answer = packageAddressAnswer(c.body);
        EXPECT_EQ(answer.code, c.code) << (c.body ? c.body->constData() : "(failed)");
        EXPECT_EQ(answer.address, c.address);
    }
}
