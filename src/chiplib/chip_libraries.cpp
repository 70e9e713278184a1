/*
 * Binds the flash library, then the META set; if the META set fails, the flash library is unbound
 * again, so nothing stays bound.
 */
#include "chip_libraries.h"

#include "chiplib/brom_api.h"
#include "chiplib/meta_api.h"

bool bindChipLibraries(QString* missingLibrary, const QString& folder) {
    if (!brom::bindBromLibrary(folder, missingLibrary)) return false;
    if (meta::bindMetaLibraries(folder, missingLibrary)) return true;
    brom::unbindBromLibrary();
    return false;
}

void startChipLibraries() {
    brom::bromStartup();
    meta::metaStartup();
}
