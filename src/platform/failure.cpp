/*
 * Builds a Failure whose reason is the C library's text for the current errno.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace platform {

Failure Failure::ofErrno(const QString& step, const QString& item) {
    return Failure(step, item, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace platform
