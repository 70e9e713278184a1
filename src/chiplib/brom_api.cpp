/*
 * Holds one flash-library binding, built on first use with every ordinal of the brom table, and
 * exposes its bind, unbind and module handle.
 */
#include "brom_api.h"

namespace brom {

chiplib::OrdinalLibrary& bromLibrary() {
    static chiplib::OrdinalLibrary bound(platform::libraryFileName(QStringLiteral("brom")),
                                         {KESTRUP_BROM_ORDINALS(KESTRUP_ORDINAL_NUMBER)});
    return bound;
}

bool bindBromLibrary(const QString& folder, QString* missingLibrary) {
    QString problem;
    if (bromLibrary().bind(folder, &problem)) return true;
    *missingLibrary = bromLibrary().fileName();
    qWarning("chip library: %s", qUtf8Printable(problem));
    return false;
}

void unbindBromLibrary() { bromLibrary().unbind(); }

void* bromModuleHandle() { return bromLibrary().moduleHandle(); }

}  // namespace brom
