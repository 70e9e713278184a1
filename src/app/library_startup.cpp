/*
 * Keeps one start-up function in a static slot; runLibraryStartup calls it when set and does
 * nothing before setLibraryStartup.
 */
#include "library_startup.h"

namespace shell {
namespace {

std::function<void()>& installedStartup() {
    static std::function<void()> startup;
    return startup;
}

}  // namespace

void setLibraryStartup(std::function<void()> startup) { installedStartup() = std::move(startup); }

void runLibraryStartup() {
    if (installedStartup()) installedStartup()();
}

}  // namespace shell
