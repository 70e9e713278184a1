#include "test_environment.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

void setDefault(const char* name, const char* value) {
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}

}  // namespace

void setTestEnvironmentDefaults() {
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("KESTRUP_TIME_SCALE", "0.01");
}
