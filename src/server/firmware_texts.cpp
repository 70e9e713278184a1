#include "firmware_texts.h"

namespace firmware {
namespace {

bool endsInTestLetter(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar last = text.back();
    return last >= QLatin1Char('u') && last <= QLatin1Char('z');
}

}  // namespace

QString MarkTestVersion(const QString& version) {
    if (!endsInTestLetter(version)) return version;
    return version.chopped(1) + kTestMarker + version.back();
}

QString UnmarkTestVersion(const QString& listText) {
    if (!endsInTestLetter(listText)) return listText;
    const QString body = listText.chopped(1);
    if (!body.endsWith(kTestMarker)) return listText;
    return body.chopped(kTestMarker.size()) + listText.back();
}

QString ReplaceAll(QString text, const QString& what, const QString& by) {
    if (what.isEmpty()) return text;
    // Searching from the start again would never end when by contains what.
    if (by.contains(what)) return text.replace(what, by);
    for (qsizetype at = text.indexOf(what); at >= 0; at = text.indexOf(what))
        text.replace(at, what.size(), by);
    return text;
}

bool IsDataCopyModel(const QString& identityText) {
    return !identityText.contains(QStringLiteral("ZEL84")) &&
           !identityText.contains(QStringLiteral("QX2047"));
}

QString identityOf(const QString& identityText) {
    const qsizetype star = identityText.indexOf(QLatin1Char('*'));
    return star < 0 ? identityText : identityText.mid(star + 1);
}

Split splitAtFirstUnderscore(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('_'));
    if (at < 0) return {QString(), text};
    return {text.left(at), text.mid(at + 1)};
}

QStringList versionsOfList(const QString& listText) {
    QStringList versions = listText.split(QLatin1Char('&'));
    versions.removeLast();  // what follows the last "&"
    return versions;
}

}  // namespace firmware
