/*
 * Binds the flash library and then the META libraries, stopping at the first that fails. Startup
 * calls each library's startup in that same order.
 */
#include "chip_libraries.h"

#include "flash/brom_api.h"
#include "meta/meta_api.h"

bool bindChipLibraries(QString* missingLibrary, const QString& folder) {
    return brom::bindBromLibrary(folder, missingLibrary) &&
           meta::bindMetaLibraries(folder, missingLibrary);
}

void startChipLibraries() {
    brom::bromStartup();
    meta::metaStartup();
}
