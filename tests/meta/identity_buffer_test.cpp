#include "shell/identity_buffer.h"

#include <gtest/gtest.h>

namespace {

// The buffer holds 63 bytes of text: longer texts are cut, and never between
// the bytes of one character.
struct CutCase {
    const char* name;
    QString text;
    QString kept;
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class IdentityBufferCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(IdentityBufferCut, KeepsWhatFits) {
    meta::IdentityBuffer buffer;
    buffer.store(QString(80, 'x'));
    EXPECT_EQ(buffer.store(GetParam().text), GetParam().kept);
    EXPECT_EQ(buffer.text(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityBufferCut,
    ::testing::Values(CutCase{"Short", "Z6_V1.2", "Z6_V1.2"},
                      CutCase{"SixtyThree", QString(63, 'a'), QString(63, 'a')},
                      CutCase{"SixtyFour", QString(64, 'a'), QString(63, 'a')},
                      CutCase{"Long", QString(200, 'a'), QString(63, 'a')},
                      // 4 + 20 × 3 bytes: the twentieth character would end at byte 64.
                      CutCase{"WideCharacters", "Z6_V" + QString(20, QChar(0x7248)),
                              "Z6_V" + QString(19, QChar(0x7248))},
                      CutCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
