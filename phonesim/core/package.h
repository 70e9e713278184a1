#pragma once

#include <QString>

// A firmware package as the upgrade server hands it out: a 7z archive that
// unpacks into the program's Temp folder.
namespace phonesim {

struct PackageOptions {
    QString model = QStringLiteral("A1");
    QString version = QStringLiteral("V2.0");
    bool nand = false;       // NAND image set with its own boot loader
    bool bootLoader = true;  // a BOOTLOADER image in the set
    bool secureRo = false;
    bool custPara = false;
    bool gps = false;
    bool simpleList = false;  // piclist.cfg in the simple-copy line format
};

// Builds the archive with the real 7z program; an error text, or empty.
QString buildPackage(const QString& archivePath, const PackageOptions& options);

// Writes the unpacked package tree into folder (what 7z gets to pack).
QString writePackageTree(const QString& folder, const PackageOptions& options);

}  // namespace phonesim
