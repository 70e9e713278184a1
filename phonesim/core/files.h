#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes of the phone folder and the packages.
namespace phonesim {

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Replaces the file with bytes, creating its folder first.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace phonesim
