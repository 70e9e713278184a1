#include "archive.h"

#include <QSet>
#include <QStringView>
#include <algorithm>
#include <vector>

#include "file_ops.h"
#include "process.h"

namespace platform {
namespace {

// Archives from outside are read by 7z's own format only: 7z would otherwise try every
// reader it has on them.
const QString kOnly7z = QStringLiteral("-t7z");

std::optional<ProgramRun> runSevenZip(const QStringList& arguments, const QString& workingFolder) {
    const QString program = findProgram(QStringLiteral("7z"));
    if (program.isEmpty()) return std::nullopt;
    return runWithoutTerminal(program, arguments, workingFolder);
}

// One entry of a technical listing (7z l -slt): a block of "Key = Value" lines, most often
// Path first; a stream without names (bzip2) has no Path.
struct ListedEntry {
    QString name;
    bool linkOrSpecial = false;
    bool folder = false;
    std::optional<qint64> size;
};

// The file type letter of a Unix mode text such as "lrwxrwxrwx"; the archive's Windows
// attribute letters may come before it ("A -rw-r--r--", "D drwxr-xr-x", or "D" alone).
QString unixMode(const QString& value) {
    const QString mode = value.section(' ', -1);
    return mode.size() == 10 ? mode : QString();
}

bool isLinkOrSpecialMode(const QString& value) {
    const QString mode = unixMode(value);
    return !mode.isEmpty() && QStringLiteral("lbcps").contains(mode[0]);
}

bool isFolderMode(const QString& value) {
    const QString mode = unixMode(value);
    return mode.isEmpty() ? value.section(' ', 0, 0).contains('D') : mode[0] == 'd';
}

std::optional<qint64> sizeIn(const QString& value) {
    bool number = false;
    const qint64 size = value.toLongLong(&number);
    if (!number || size < 0) return std::nullopt;
    return size;
}

void note(ListedEntry& entry, QStringView key, const QString& value) {
    if (key == u"Path") {
        entry.name = value;
    } else if (key == u"Folder") {
        entry.folder = value == QStringLiteral("+");
    } else if (key == u"Attributes" || key == u"Mode") {
        entry.linkOrSpecial |= isLinkOrSpecialMode(value);
        entry.folder |= isFolderMode(value);
    } else if (key == u"Symbolic Link" || key == u"Hard Link") {
        entry.linkOrSpecial |= !value.isEmpty();
    } else if (key == u"Size") {
        entry.size = sizeIn(value);
    }
}

std::vector<ListedEntry> entriesOf(const QString& listing) {
    std::vector<ListedEntry> entries;
    const QStringList lines = listing.split('\n');
    // The archive's own properties come before the separator; its entries after it, one
    // block each, the blocks apart by an empty line.
    const qsizetype separator = lines.indexOf(QStringLiteral("----------"));
    bool inBlock = false;
    for (qsizetype i = separator + 1; separator >= 0 && i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype equals = line.indexOf(QStringLiteral(" = "));
        if (equals < 0) {
            inBlock = inBlock && !line.trimmed().isEmpty();
            continue;
        }
        if (!inBlock) entries.emplace_back();
        inBlock = true;
        note(entries.back(), QStringView(line).left(equals), line.mid(equals + 3));
    }
    return entries;
}

std::optional<QString> entryProblem(const ListedEntry& entry, qsizetype number, QSet<QString>& seen) {
    if (!entry.folder && !entry.size) {
        const QString named = entry.name.isEmpty() ? QStringLiteral("#%1").arg(number)
                                                   : QStringLiteral("\"%1\"").arg(entry.name);
        return QStringLiteral("entry %1 lists no size").arg(named);
    }
    if (isAbsoluteName(entry.name))
        return QStringLiteral("entry \"%1\" has an absolute name").arg(entry.name);
    // Either separator counts: archives made on Windows use the backslash.
    const QStringList components = nameComponents(entry.name);
    if (components.contains(QStringLiteral("..")))
        return QStringLiteral("entry \"%1\" has a \"..\" component").arg(entry.name);
    if (entry.linkOrSpecial)
        return QStringLiteral("entry \"%1\" is a link or a special file").arg(entry.name);
    const QString normalName = components.join('/');
    if (seen.contains(normalName))
        return QStringLiteral("two entries are named \"%1\"").arg(normalName);
    seen.insert(normalName);
    return std::nullopt;
}

// 7z's lines that begin with "ERROR", or else its last line.
QString errorLines(const QString& output) {
    QStringList errors;
    QString last;
    for (const QString& line : output.split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        last = trimmed;
        if (trimmed.startsWith(QStringLiteral("ERROR"))) errors << trimmed;
    }
    return errors.isEmpty() ? last : errors.join(QStringLiteral("; "));
}

}  // namespace

ArchiveListing listArchive(const QString& archive) {
    // "--": a name beginning with "-" is still a name.
    const auto listing = runSevenZip(
        {QStringLiteral("l"), QStringLiteral("-slt"), kOnly7z, QStringLiteral("--"), archive}, {});
    if (!listing) return {QStringLiteral("7z could not be run")};
    if (listing->exitCode != 0)
        return {QStringLiteral("7z cannot list it as a 7z archive (exit code %1)")
                    .arg(listing->exitCode)};
    return readListing(QString::fromUtf8(listing->output));
}

ArchiveListing readListing(const QString& technicalListing) {
    ArchiveListing result;
    QSet<QString> seen;
    const std::vector<ListedEntry> entries = entriesOf(technicalListing);
    for (qsizetype i = 0; i < static_cast<qsizetype>(entries.size()); ++i) {
        if (auto problem = entryProblem(entries[i], i + 1, seen)) return {problem};
        result.unpackedBytes += entries[i].size.value_or(0);
    }
    return result;
}

Status extractArchive(const QStringList& arguments, const QString& workingFolder) {
    QStringList pinned = arguments;
    pinned.insert(std::min<qsizetype>(1, pinned.size()), kOnly7z);
    // Its error stream goes with its output, so that its own words reach the failure.
    QStringList withErrors = pinned;
    withErrors.insert(1, QStringLiteral("-bse1"));
    const auto run = runSevenZip(withErrors, workingFolder);
    const QString command = QStringLiteral("7z ") + pinned.join(' ');
    if (!run) return Failure(QStringLiteral("run"), command, QStringLiteral("7z could not be run"));
    if (run->exitCode == 0) return {};
    return Failure(QStringLiteral("run"), command,
                   QStringLiteral("exit code %1: %2")
                       .arg(run->exitCode)
                       .arg(errorLines(QString::fromUtf8(run->output))));
}

}  // namespace platform
