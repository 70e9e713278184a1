#pragma once

#include <QString>
#include <cstdint>

namespace shell {

// One upgrade as the phone check page identified it. The pages after it and
// the flash thread read it here, never each other's labels.
struct UpgradeRecord {
    // Set by the phone worker once it has connected, before it posts the
    // identity; read on the main thread after that event.
    std::uint32_t port = 0;
    QString imei1;  // empty when it could not be read
    QString imei2;
    QString barcode;
    // Set by the phone check page.
    QString modelCode;
    QString modelName;  // as shown: UI.ini's name for the code
    QString version;    // the phone's software version as shown
    QString chosenVersion;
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
