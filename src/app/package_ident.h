#pragma once

#include <QString>

namespace shell {

// What the name of the package's NVRAM database file says about the new
// firmware: a prefix, "_", the model code, "_", the version.
struct PackageIdent {
    QString ident;      // everything after the first "_": model code, "_", version
    QString modelCode;  // the ident up to its first "_"; empty when it has none
    QString version;    // the ident after its first "_"; the whole ident when it has none
};

// All empty when the name holds no "_".
PackageIdent packageIdentOf(const QString& databaseFileName);

}  // namespace shell
