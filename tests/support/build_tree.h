#pragma once

#include <QString>

// Where this build tree keeps what the tests start. The paths are made at
// configure time into a file of their own, not into compile commands: a
// path in a test file's flags would keep ccache from sharing it between clones.
namespace build_tree {

// The folder of the built programs and libraries, ending in '/'.
QString programsFolder();

// The tool built one version newer, for the self-update runs.
QString nextTool();

// The checkout and the build folder themselves (no '/' at the end): what a release
// must never name, and where its scripts live.
QString sourceFolder();
QString buildFolder();

}  // namespace build_tree
