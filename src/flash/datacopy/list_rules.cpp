#include "list_rules.h"

#include <algorithm>

#include "platform/program_folder.h"
#include "platform/text_codec.h"

namespace flash {
namespace {

constexpr int kSimplePrefixBytes = 12;

const QString kSpecialFolder = QStringLiteral("qq2010");
const QString kStoreFolder = QStringLiteral("store");

// Width in UTF-16 units of the character at pos.
qsizetype characterWidth(const QString& text, qsizetype pos) {
    return text.at(pos).isHighSurrogate() && pos + 1 < text.size() ? 2 : 1;
}

QString withoutFirstCharacter(const QString& line) {
    return line.isEmpty() ? line : line.mid(characterWidth(line, 0));
}

CopyPaths testFileCopy(const QString& programFolder) {
    return {QStringLiteral("D:\\test.txt"), programFolder + QStringLiteral("test.txt")};
}

}  // namespace

QString collapseBackslashes(QString text) {
    while (text.contains(QLatin1String("\\\\"))) text.replace(QLatin1String("\\\\"), "\\");
    return text;
}

// The prefix is counted in GBK bytes whatever the file's encoding; a
// character that the twelfth byte cuts in two goes with the prefix, so the
// rest never starts with half a character.
QString dropSimplePrefix(const QString& line) {
    qsizetype bytes = 0;
    qsizetype pos = 0;
    while (pos < line.size() && bytes < kSimplePrefixBytes) {
        const qsizetype width = characterWidth(line, pos);
        bytes += std::max<qsizetype>(1, platform::encodeGbk(line.mid(pos, width)).size());
        pos += width;
    }
    return line.mid(pos);
}

std::optional<QString> pcFile(const QString& folder, const QString& relative) {
    const QString local = QString(relative).replace('\\', '/');
    if (local.split('/').contains(QLatin1String(".."))) return std::nullopt;
    return folder + local;
}

std::optional<std::vector<CopyPaths>> simpleCopyPaths(const QStringList& lines,
                                                      const QString& programFolder) {
    std::vector<CopyPaths> copies;
    for (const QString& line : lines) {
        const QString rest = collapseBackslashes(dropSimplePrefix(line));
        const qsizetype star = rest.indexOf('*');
        const std::optional<QString> pc =
            pcFile(programFolder, star < 0 ? QString() : rest.left(star));
        if (!pc) return std::nullopt;
        copies.push_back({star < 0 ? rest : rest.mid(star + 1), *pc});
    }
    copies.push_back(testFileCopy(programFolder));
    return copies;
}

// Only the first "qq2010" or "store\" line takes a copy of its own. A later
// "qq2010" line is stored over that first one as well as in its own place; a
// later "store\" line leaves its place empty.
std::optional<std::vector<CopyPaths>> fullCopyPaths(const QStringList& lines,
                                                    const QString& programFolder) {
    const QString configFolder =
        programFolder + platform::kPackageFolderName + QStringLiteral("/config/");
    std::vector<CopyPaths> copies;
    std::optional<std::size_t> special;
    for (const QString& line : lines) {
        const QString relative = collapseBackslashes(withoutFirstCharacter(line));
        const std::optional<QString> pc = pcFile(configFolder, relative);
        if (!pc) return std::nullopt;
        if (relative.startsWith(kSpecialFolder)) {
            const CopyPaths copy{"C:\\" + QString(relative).replace(kSpecialFolder, kStoreFolder),
                                 *pc};
            if (special)
                copies[*special] = copy;
            else
                special = copies.size();
            copies.push_back(copy);
        } else if (relative.startsWith(kStoreFolder + '\\')) {
            if (special) {
                copies.emplace_back();
            } else {
                special = copies.size();
                copies.push_back({"C:\\" + relative, *pc});
            }
        } else {
            copies.push_back({"D:\\" + relative, *pc});
        }
    }
    copies.push_back(testFileCopy(programFolder));
    return copies;
}

}  // namespace flash
