#include "download_percent.h"

namespace download {

void ShownPercent::begin() {
    parts_ = {};
    shown_ = 0;
}

std::optional<qint64> ShownPercent::afterProgress(qint64 position, qint64 max, int index) {
    if (index >= 0 && index < kParts) parts_[static_cast<size_t>(index)] = position;
    // A maximum of 0 would divide by zero: nothing to show.
    if (max <= 0) return std::nullopt;
    qint64 received = 0;
    for (const qint64 part : parts_) received += part;
    const qint64 percent = received * 100 / max;
    if (percent <= shown_) return std::nullopt;
    shown_ = percent;
    return percent;
}

}  // namespace download
