#pragma once

#include <QString>

#include "platform/program_folder.h"

// Binds every chip library the program imports by ordinal (flash, META,
// application layer, authentication) from folder; false with the file name
// of the first library that is missing or incomplete in *missingLibrary;
// then none of them stays bound.
bool bindChipLibraries(QString* missingLibrary,
                       const QString& folder = platform::executableFolder());

// The welcome page's start-up calls: flash library, then META library.
void startChipLibraries();
