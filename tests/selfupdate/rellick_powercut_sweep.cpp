// Every durability point of rellick's install, cut one at a time (scripts/powercut): one line
// per point, then the figure. Exits 1 when a point ends with neither a whole old tool nor a
// whole new one.
#include <QCoreApplication>
#include <cstdio>

#include "rellick_powercut.h"
#include "support/test_environment.h"

int main(int argc, char** argv) {
    setTestEnvironmentDefaults();
    QCoreApplication app(argc, argv);
    RellickPowerCut sweep;
    const QStringList points = sweep.points();
    if (points.isEmpty()) {
        std::printf("powercut: %s\n", qPrintable(sweep.problem()));
        return 2;
    }
    int cut = 0, old = 0, fresh = 0;
    for (long point = 1; point <= points.size(); ++point) {
        const auto outcome = sweep.cutAt(point);
        const bool whole = outcome.tool != RellickPowerCut::Tool::Broken;
        cut += outcome.cut ? 1 : 0;
        old += outcome.tool == RellickPowerCut::Tool::Old ? 1 : 0;
        fresh += outcome.tool == RellickPowerCut::Tool::New ? 1 : 0;
        std::printf("cut at %s: %s%s\n", qPrintable(outcome.point),
                    !whole                                       ? "BROKEN, "
                    : outcome.tool == RellickPowerCut::Tool::Old ? "old tool"
                                                                 : "new tool",
                    outcome.why.c_str());
        std::fflush(stdout);
    }
    std::printf("powercut: %d points, %d cut, %d recovered (%d old tool, %d new tool)\n",
                static_cast<int>(points.size()), cut, old + fresh, old, fresh);
    return old + fresh == points.size() && cut == points.size() ? 0 : 1;
}
