#include "package_ident.h"

namespace shell {

PackageIdent packageIdentOf(const QString& databaseFileName) {
    const qsizetype prefixEnd = databaseFileName.indexOf(QLatin1Char('_'));
    if (prefixEnd < 0) return {};
    PackageIdent result;
    result.ident = databaseFileName.mid(prefixEnd + 1);
    const qsizetype codeEnd = result.ident.indexOf(QLatin1Char('_'));
    result.modelCode = codeEnd < 0 ? QString() : result.ident.left(codeEnd);
    result.version = result.ident.mid(codeEnd + 1);
    return result;
}

}  // namespace shell
