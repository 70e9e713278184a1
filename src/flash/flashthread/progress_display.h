#pragma once

#include <vector>

namespace flash {

// One state of the install page's progress bar and percentage label.
struct BarStep {
    int barWidth;  // negative: the bar keeps its width
    int label;
};

// What the page shows for a firmware percent, in order. Up to 94 the bar
// follows the border's width; above it the bar creeps through its last
// pixels while the label counts 94 to 99, so that the end never looks stuck.
std::vector<BarStep> progressSteps(int percent, int borderWidth);

// The bar run to its end after a good flash: 220 to 227 with the label at 100.
std::vector<BarStep> finishingSteps();

}  // namespace flash
