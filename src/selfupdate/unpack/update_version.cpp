/*
 * Compares four-part dotted versions by parsing each into four unsigned numbers and comparing
 * those numbers in order.
 */
#include "update_version.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace selfupdate {
namespace {

std::optional<std::vector<unsigned>> partsOf(const QString& version) {
    const QStringList texts = version.trimmed().split('.');
    if (texts.size() != 4) return std::nullopt;
    std::vector<unsigned> parts;
    for (const QString& text : texts) {
        bool number = false;
        const unsigned part = text.toUInt(&number);
        if (!number) return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

bool isLaterVersion(const QString& candidate, const QString& running) {
    const auto later = partsOf(candidate);
    const auto now = partsOf(running);
    return later && now && *later > *now;
}

}  // namespace selfupdate
