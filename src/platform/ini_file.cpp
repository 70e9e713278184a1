/*
 * Reads and edits a profile file as a list of text lines. readLines decodes and splits the whole
 * file on every call, and sectionName and entryOf each parse a single line. forEachLineOfSection
 * and forEachEntry walk only the first section with a matching name. The readers look values up
 * through findValue, while writeString edits the line list and writes all of it back as UTF-8
 * through writeFileWhole.
 */
#include "ini_file.h"

#include <QFile>
#include <optional>

#include "text_codec.h"
#include "whole_file.h"

namespace platform {
namespace {

struct IniEntry {
    QString key;
    QString value;
};

QStringList readLines(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as no lines, so every lookup falls back to its default
    // and a write starts from empty.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = decodeOutsideText(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CRLF is replaced before lone CR, so a CRLF gives one break rather than two.
    text.replace('\r', '\n');
    return text.split('\n');
}

std::optional<QString> sectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith('[')) return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0) return std::nullopt;
    // A header needs only a leading '[' and some ']'; anything after the ']' is ignored, so "[
    // Main ] ;x" names "Main".
    return trimmed.mid(1, close - 1).trimmed();
}

std::optional<IniEntry> entryOf(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';')) return std::nullopt;
    const qsizetype equals = trimmed.indexOf('=');
    if (equals <= 0) return std::nullopt;
    QString value = trimmed.mid(equals + 1).trimmed();
    // One pair of matching quotes around the value is removed, so "a b" in double quotes reads as
    // a b; mismatched quotes stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    const QString key = trimmed.left(equals).trimmed();
    if (key.isEmpty()) return std::nullopt;
    return IniEntry{key, value};
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Calls visit(lineIndex) for every line of the first section named `section`,
// its header line first.
template <typename Visit>
void forEachLineOfSection(const QStringList& lines, const QString& section, Visit visit) {
    bool inside = false;
    bool seen = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            // Only the first matching header switches inside on. Any later header, matching or
            // not, switches it off, so the entries of a repeated section are never visited.
            inside = !seen && sameName(*name, section);
            seen = seen || inside;
        }
        if (inside) visit(i);
    }
}

// Calls visit(lineIndex, entry) for every entry of the first section named `section`.
template <typename Visit>
void forEachEntry(const QStringList& lines, const QString& section, Visit visit) {
    forEachLineOfSection(lines, section, [&](qsizetype i) {
        if (sectionName(lines[i])) return;
        if (const auto entry = entryOf(lines[i])) visit(i, *entry);
    });
}

std::optional<QString> findValue(const QStringList& lines, const QString& section,
                                 const QString& key) {
    std::optional<QString> found;
    forEachEntry(lines, section, [&](qsizetype, const IniEntry& entry) {
        if (!found && sameName(entry.key, key)) found = entry.value;
    });
    return found;
}

}  // namespace

int parseLeadingInt(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == '-' || trimmed[i] == '+')) {
        negative = trimmed[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9'; ++i) {
        value = value * 10 + (trimmed[i].unicode() - '0');
        // Values are clamped at 4294967295, then wrapped through unsigned int. For example
        // "4294967295" and "-1" both give -1, and "2147483648" gives -2147483648.
        if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL;
    }
    return static_cast<int>(static_cast<unsigned int>(negative ? -value : value));
}

QByteArray iniText(const QList<IniSection>& sections) {
    QString text;
    for (const IniSection& section : sections) {
        text += '[' + section.name + QStringLiteral("]\n");
        for (const auto& [key, value] : section.entries) text += key + '=' + value + '\n';
    }
    return text.toUtf8();
}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    return findValue(readLines(path_), section, key).value_or(defaultValue);
}

int IniFile::readInt(const QString& section, const QString& key, int defaultValue) const {
    const auto value = findValue(readLines(path_), section, key);
    return value ? parseLeadingInt(*value) : defaultValue;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList result;
    forEachEntry(readLines(path_), section,
                 [&](qsizetype, const IniEntry& entry) { result.append(entry.key); });
    return result;
}

Status IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    QStringList lines = readLines(path_);
    // A file that ends in a line feed splits into an empty last element; dropping it keeps each
    // write from adding a blank line.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();

    std::optional<qsizetype> keyLine;
    std::optional<qsizetype> lastLineOfSection;
    forEachLineOfSection(lines, section, [&](qsizetype i) {
        // This finds the last non-blank line of the section, so a new key goes before any blank
        // lines that separate it from the next section.
        if (!lines[i].trimmed().isEmpty()) lastLineOfSection = i;
    });
    forEachEntry(lines, section, [&](qsizetype i, const IniEntry& entry) {
        if (!keyLine && sameName(entry.key, key)) keyLine = i;
    });

    if (keyLine) {
        // The key keeps its spelling from the file and only the value is replaced; spacing or
        // quotes that surrounded the old value are dropped.
        const QString existingKey = entryOf(lines[*keyLine])->key;
        lines[*keyLine] = existingKey + '=' + value;
    } else if (lastLineOfSection) {
        lines.insert(*lastLineOfSection + 1, key + '=' + value);
    } else {
        lines.append('[' + section + ']');
        lines.append(key + '=' + value);
    }

    // Not QSaveFile: its commit reports success after a write that a full
    // disk refused, and leaves the file empty.
    return writeFileWhole(path_, (lines.join('\n') + '\n').toUtf8());
}

}  // namespace platform
