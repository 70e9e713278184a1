#include "test_environment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace {

void setDefault(const char* name, const char* value) {
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}

// Each test (one process each under ctest) and the programs it starts get a temporary folder
// of their own, removed when the test ends: tests side by side never share names in the
// system's temporary folder. The download folder of the part files lies in it too, so that
// no two tests share part files and none writes the user's own cache folder.
void useTemporaryFolderOfItsOwn() {
    static const QTemporaryDir own(QDir::tempPath() + QStringLiteral("/kestrup-test-XXXXXX"));
    if (!own.isValid()) return;
    qputenv("TMPDIR", QFile::encodeName(own.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(own.filePath(QStringLiteral("cache"))));
}

}  // namespace

void setTestEnvironmentDefaults() {
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("KESTRUP_TIME_SCALE", "0.01");
    useTemporaryFolderOfItsOwn();
}
