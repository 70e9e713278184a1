#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <mutex>

namespace meta {

// The identity text the phone worker last gave the phone check page: the
// phone's software version, or the repair identity built from a failure
// record. It holds what fits the phone's 64-byte identity field: at most 63
// bytes and the terminating zero.
class IdentityBuffer {
  public:
    static constexpr std::size_t kSize = 64;

    // Keeps what fits of text (longer texts are cut, never between the bytes
    // of one character) and returns the text kept.
    QString store(const QString& text);
    QString text() const;

  private:
    mutable std::mutex mutex_;
    std::array<char, kSize> bytes_{};
};

}  // namespace meta
