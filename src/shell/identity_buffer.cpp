/*
 * Cuts a text to fit the 64-byte field under the mutex, and reads the field back as UTF-8 up to
 * its first zero.
 */
#include "identity_buffer.h"

#include <cstring>

#include "common/fit_text.h"

namespace meta {

QString IdentityBuffer::store(const QString& text) {
    const QByteArray kept = utf8Fitting(text, kSize - 1);
    const std::lock_guard lock(mutex_);
    // Zeroing the whole field first leaves a terminator after the kept bytes, at most at byte 63.
    bytes_.fill(0);
    std::memcpy(bytes_.data(), kept.constData(), static_cast<std::size_t>(kept.size()));
    return QString::fromUtf8(kept);
}

QString IdentityBuffer::text() const {
    const std::lock_guard lock(mutex_);
    return QString::fromUtf8(bytes_.data());
}

}  // namespace meta
