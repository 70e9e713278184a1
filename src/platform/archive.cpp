#include "archive.h"

#include <QSet>
#include <QStringView>
#include <algorithm>
#include <vector>

#include "file_ops.h"
#include "process.h"

namespace platform {
namespace {

std::optional<ProgramRun> runSevenZip(const QStringList& arguments, const QString& workingFolder) {
    const QString program = findProgram(QStringLiteral("7z"));
    if (program.isEmpty()) return std::nullopt;
    return runWithoutTerminal(program, arguments, workingFolder);
}

// One entry of a technical listing (7z l -slt): a block of "Key = Value" lines, Path first.
struct Entry {
    QString name;
    bool linkOrSpecial = false;
    qint64 size = 0;
};

// The file type letter of a Unix mode text such as "lrwxrwxrwx"; the archive's Windows
// attribute letters may come before it ("A -rw-r--r--").
bool isLinkOrSpecialMode(const QString& value) {
    const QString mode = value.section(' ', -1);
    return mode.size() == 10 && QStringLiteral("lbcps").contains(mode[0]);
}

std::vector<Entry> entriesOf(const QString& listing) {
    std::vector<Entry> entries;
    const QStringList lines = listing.split('\n');
    // The archive's own properties come before the separator; its entries after it.
    const qsizetype separator = lines.indexOf(QStringLiteral("----------"));
    for (qsizetype i = separator + 1; separator >= 0 && i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype equals = line.indexOf(QStringLiteral(" = "));
        if (equals < 0) continue;
        const QStringView key = QStringView(line).left(equals);
        const QString value = line.mid(equals + 3);
        if (key == u"Path") {
            entries.push_back({value});
        } else if (entries.empty()) {
            continue;
        } else if (key == u"Attributes" || key == u"Mode") {
            entries.back().linkOrSpecial |= isLinkOrSpecialMode(value);
        } else if (key == u"Symbolic Link" || key == u"Hard Link") {
            entries.back().linkOrSpecial |= !value.isEmpty();
        } else if (key == u"Size") {
            entries.back().size = value.toLongLong();
        }
    }
    return entries;
}

std::optional<QString> entryProblem(const Entry& entry, QSet<QString>& seen) {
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
        {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("--"), archive}, {});
    if (!listing) return {QStringLiteral("7z could not be run")};
    if (listing->exitCode != 0)
        return {QStringLiteral("7z cannot list it (exit code %1)").arg(listing->exitCode)};
    ArchiveListing result;
    QSet<QString> seen;
    for (const Entry& entry : entriesOf(QString::fromUtf8(listing->output))) {
        if (auto problem = entryProblem(entry, seen)) return {problem};
        result.unpackedBytes += entry.size;
    }
    return result;
}

Status extractArchive(const QStringList& arguments, const QString& workingFolder) {
    // Its error stream goes with its output, so that its own words reach the failure.
    QStringList withErrors = arguments;
    withErrors.insert(std::min<qsizetype>(1, withErrors.size()), QStringLiteral("-bse1"));
    const auto run = runSevenZip(withErrors, workingFolder);
    const QString command = QStringLiteral("7z ") + arguments.join(' ');
    if (!run) return Failure(QStringLiteral("run"), command, QStringLiteral("7z could not be run"));
    if (run->exitCode == 0) return {};
    return Failure(QStringLiteral("run"), command,
                   QStringLiteral("exit code %1: %2")
                       .arg(run->exitCode)
                       .arg(errorLines(QString::fromUtf8(run->output))));
}

}  // namespace platform
