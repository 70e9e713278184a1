#pragma once

#include <QString>

namespace shell {

// One upgrade: made by the phone check page once the phone is identified and
// the server has named the package, then handed by the wizard to the install
// page and from it to the retry page. The phone's own facts (model code,
// IMEIs) stay in the phone record.
struct UpgradeRecord {
    QString modelName;  // as shown: UI.ini's name for the model code
    QString version;    // the phone's software version as shown
    // The version offered and chosen: its package must be signed for it.
    QString packageVersion;
    QString packageUrl;
    // The last percentage the install page showed, for the retry page.
    int percentShown = 0;
};

// A model whose name holds "583" is a service model: it stays in META mode after the
// upgrade for the service tools, and its success page always opens the release notes.
inline bool isServiceModel(const QString& modelName) {
    return modelName.contains(QStringLiteral("583"));
}

}  // namespace shell
