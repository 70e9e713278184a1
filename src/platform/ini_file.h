#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// A profile (INI) file with the semantics the product's settings rely on:
// sections and keys match case-insensitively, a missing file or key gives the
// default, lines that cannot be parsed are skipped, and a write creates the
// file and keeps every other line, comments included. Each call reads the
// file afresh, so other writers are seen at once.
class IniFile {
  public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;

    // Optional sign and the leading decimal digits of the value; a value
    // without digits reads as 0.
    int readInt(const QString& section, const QString& key, int defaultValue) const;

    // Keys of a section in file order; empty when the section is missing.
    QStringList keys(const QString& section) const;

    // False when the file cannot be written; the file is then unchanged.
    bool writeString(const QString& section, const QString& key, const QString& value);

  private:
    QString path_;
};

// Leading-digit rule of the profile integer read, usable on any text.
int parseLeadingInt(const QString& text);

}  // namespace platform
