#include "session.h"

#include "platform/process.h"

namespace shell {

// Workers may still run; the process ends without waiting for them.
Session::Session()
    : toolFileVersion(QStringLiteral(KESTRUP_FILE_VERSION)), terminator(platform::endProcessNow) {}

void Session::registerPage(PageId id, QWidget* page) { pages_[static_cast<size_t>(id)] = page; }

QWidget* Session::page(PageId id) const { return pages_[static_cast<size_t>(id)]; }

void Session::runLibraryStartup() const {
    if (libraryStartup) libraryStartup();
}

void Session::terminateProcess(int exitCode) const { terminator(exitCode); }

}  // namespace shell
