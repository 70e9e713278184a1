/*
 * Turns a progress percentage into the steps of bar width and label to show; past 94 % the bar
 * creeps through fixed steps, and finishingSteps gives the steps that close the bar.
 */
#include "progress_display.h"

#include <algorithm>

namespace flash {
namespace {

constexpr int kWidestBar = 220;
constexpr int kLastPlainPercent = 94;
constexpr int kCreepFirstWidth = 214;
constexpr int kCreepSteps = 6;
constexpr int kFinishFirstWidth = 220;
constexpr int kFinishLastWidth = 227;

}  // namespace

std::vector<BarStep> progressSteps(int percent, int borderWidth) {
    // The width is percent times borderWidth over 100, truncated: 50 % of 300 gives 150. It is
    // capped at 220, and any negative width becomes -1.
    const int width = static_cast<int>(percent * borderWidth * 0.01);
    const int bar = width < 0 ? -1 : std::min(width, kWidestBar);
    // For 97 with a border of 230: 223.1 truncates to 223, which is capped at 220. The steps are
    // (220, 94) followed by (214, 94) through (219, 99), the same six creep steps for any percent
    // above 94.
    if (percent <= kLastPlainPercent) return {{bar, percent}};
    std::vector<BarStep> steps{{bar, kLastPlainPercent}};
    for (int step = 0; step < kCreepSteps; ++step)
        steps.push_back({kCreepFirstWidth + step, kLastPlainPercent + step});
    return steps;
}

// Eight steps, widths 220 to 227, each labelled 100.
std::vector<BarStep> finishingSteps() {
    std::vector<BarStep> steps;
    for (int width = kFinishFirstWidth; width <= kFinishLastWidth; ++width)
        steps.push_back({width, 100});
    return steps;
}

}  // namespace flash
