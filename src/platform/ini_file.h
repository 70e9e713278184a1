#pragma once

#include <QList>
#include <QString>

#include "platform/failure.h"
#include <QStringList>
#include <utility>

namespace platform {

// A profile (INI) file with the semantics the tool's settings rely on:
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

    // Written whole (whole_file.h): a failure naming the file and the system's reason when
    // it cannot be written, a full disk included; the file is then unchanged.
    Status writeString(const QString& section, const QString& key, const QString& value);

  private:
    QString path_;
};

// One section of a profile file made in one go.
struct IniSection {
    QString name;
    QList<std::pair<QString, QString>> entries;  // key and value
};

// The text of a profile file holding the sections in order, as writeString
// leaves it: UTF-8, a line feed after each line.
QByteArray iniText(const QList<IniSection>& sections);

// Leading-digit rule of the profile integer read, usable on any text.
int parseLeadingInt(const QString& text);

}  // namespace platform
