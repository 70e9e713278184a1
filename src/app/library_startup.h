#pragma once

#include <functional>

namespace shell {

// The start-up entries of the flash and META libraries, called each time the
// welcome page is shown; main() installs the real calls.
void setLibraryStartup(std::function<void()> startup);
void runLibraryStartup();

}  // namespace shell
