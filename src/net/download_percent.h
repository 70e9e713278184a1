#pragma once

#include <QtGlobal>
#include <array>
#include <optional>

namespace download {

// The percentage a page shows for a download of up to four parts: the parts'
// positions summed against the whole. It never goes back while the page shows
// one download, also when a try begins a part again from its first byte.
class ShownPercent {
  public:
    static constexpr int kParts = 4;

    // A new download: nothing shown yet.
    void begin();
    // A part's position; the percentage to show when it rose, else nothing.
    std::optional<qint64> afterProgress(qint64 position, qint64 max, int index);
    qint64 shown() const { return shown_; }
    void show(qint64 percent) { shown_ = percent; }

  private:
    std::array<qint64, kParts> parts_{};
    qint64 shown_ = 0;
};

}  // namespace download
