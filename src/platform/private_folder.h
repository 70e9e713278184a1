#pragma once

#include <QString>

#include "platform/failure.h"

namespace platform {

// Where the downloader keeps its part files and their validators, ending with '/':
// $XDG_CACHE_HOME/kestrup, else $HOME/.cache/kestrup. The same in every run, so that a
// download goes on where the last one stopped, and the user's own, so that no one else
// can put a file in a part's place.
QString downloadFolder();

// Makes the folder (mode 0700, missing parents too) and makes sure that only the
// effective user can write into it: a folder of its own that others may enter is
// tightened to 0700; a link, anything but a folder, or another user's folder is refused.
Status usePrivateFolder(const QString& folder);

}  // namespace platform
