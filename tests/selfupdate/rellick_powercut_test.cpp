#include "rellick_powercut.h"

#include <gtest/gtest.h>

namespace {

using Tool = RellickPowerCut::Tool;
using Links = PowerCutDisk::Links;

class RellickThroughAPowerCut : public testing::TestWithParam<Links> {};

// A sample of the points of scripts/powercut: the first, every fifth and the last. Each
// ends, after the reboot and the undo, with the whole old tool or the whole new one; both
// show up. On a disk without hard links (exFAT, FAT) the old files are kept aside by copy.
TEST_P(RellickThroughAPowerCut, EverySampledPointEndsWithAWholeTool) {
    RellickPowerCut sweep(GetParam());
    const QStringList points = sweep.points();
    if (points.isEmpty()) GTEST_SKIP() << sweep.problem().toStdString();
    std::map<Tool, int> ends;
    for (long point = 1; point <= points.size(); point += point == 1 ? 4 : 5) {
        const long at = std::min<long>(point, points.size());
        const auto outcome = sweep.cutAt(at);
        SCOPED_TRACE(outcome.point.toStdString());
        EXPECT_TRUE(outcome.cut);
        EXPECT_TRUE(outcome.tool != Tool::Broken) << outcome.why;
        ++ends[outcome.tool];
        if (point < points.size() && point + 5 > points.size()) point = points.size() - 5;
    }
    EXPECT_GT(ends[Tool::Old], 0);
    EXPECT_GT(ends[Tool::New], 0);
}

// Cut once the new files are on the disk and before the journal goes: the undo has work
// to do. Cut in its own middle at each of its points, it is run again and ends with the
// whole old tool.
// The undo renames back whatever kept the old files, a link or a copy: one disk shows it.
TEST(RellickUndoThroughAPowerCut, AnUndoCutInItsOwnMiddleEndsWithTheOldTool) {
    RellickPowerCut sweep;
    const QStringList points = sweep.points();
    if (points.isEmpty()) GTEST_SKIP() << sweep.problem().toStdString();
    const auto journalGoes = std::find_if(points.begin(), points.end(), [](const QString& line) {
        return line.endsWith(" unlink .update-journal");
    });
    ASSERT_NE(journalGoes, points.end());
    const long beforeIt = journalGoes - points.begin();  // the sync just before
    const auto whole = sweep.cutAt(beforeIt);
    ASSERT_EQ(whole.tool, Tool::Old) << whole.point.toStdString() << " " << whole.why;
    ASSERT_GT(whole.undoPoints, 2);
    for (long undoCut = 1; undoCut <= whole.undoPoints; ++undoCut) {
        SCOPED_TRACE(undoCut);
        const auto outcome = sweep.cutAt(beforeIt, undoCut);
        EXPECT_EQ(outcome.tool, Tool::Old) << outcome.why;
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, RellickThroughAPowerCut, testing::Values(Links::Hard, Links::None),
                         [](const testing::TestParamInfo<Links>& info) {
                             return info.param == Links::Hard ? "WithHardLinks" : "WithoutLinks";
                         });

}  // namespace
