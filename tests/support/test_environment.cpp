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
// of their own, removed when the test ends: tests side by side never share part files or
// other names in the system's temporary folder.
void useTemporaryFolderOfItsOwn() {
    static const QTemporaryDir own(QDir::tempPath() + QStringLiteral("/kestrup-test-XXXXXX"));
    if (own.isValid()) qputenv("TMPDIR", QFile::encodeName(own.path()));
}

}  // namespace

void setTestEnvironmentDefaults() {
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("KESTRUP_TIME_SCALE", "0.01");
    useTemporaryFolderOfItsOwn();
}
