#pragma once

#include <QString>

namespace selfupdate {

// The file of an unpacked update that names the version of the tool it
// carries ("0.3.1.0"); the signature over the archive covers it.
inline constexpr const char* kUpdateVersionFile = "version";

// True when `candidate` is a four-part version (numbers and dots) later than
// `running`; an unreadable one is never later.
bool isLaterVersion(const QString& candidate, const QString& running);

}  // namespace selfupdate
