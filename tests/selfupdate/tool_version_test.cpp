#include "selfupdate/tool_version.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortVersionText, TakesCharactersThreeToFiveAndSeven) {
    const std::pair<const char*, const char*> table[] = {
        {"0.3.0.9", "v3.09"},
        {"0.3.1.0", "v3.10"},
        {"1.2.3.4", "v2.34"},
        {"0.3", "v3"},
    };
    for (const auto& [fileVersion, text] : table)
        EXPECT_EQ(selfupdate::shortVersionText(fileVersion), text) << fileVersion;
}

}  // namespace
