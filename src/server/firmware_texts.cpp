/*
 * Text helpers for the phone check page. They mark test versions for display and remove the marker
 * again, cut identity texts, split version-list answers, and order versions naturally so that only
 * those newer than the phone's are kept.
 */
#include "firmware_texts.h"

#include <QByteArrayView>
#include <algorithm>

namespace firmware {
namespace {

bool endsInTestLetter(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar last = text.back();
    // Only lowercase u to z count: "V1.2x" is a test version, "V1.2X" is not.
    return last >= QLatin1Char('u') && last <= QLatin1Char('z');
}

}  // namespace

QString MarkTestVersion(const QString& version) {
    if (!endsInTestLetter(version)) return version;
    // Example: "V1.2u" becomes "V1.2", then kTestMarker, then "u".
    return version.chopped(1) + kTestMarker + version.back();
}

QString UnmarkTestVersion(const QString& listText) {
    if (!endsInTestLetter(listText)) return listText;
    const QString body = listText.chopped(1);
    // A final u to z without the marker before it is the version's own letter and stays, so
    // unmarking a marked version gives the version back.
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
    // Either model name anywhere in the text, not only at its start, makes the model one that
    // takes no data files.
    return !identityText.contains(QStringLiteral("ZEL84")) &&
           !identityText.contains(QStringLiteral("QX2047"));
}

QString identityOf(const QString& identityText) {
    const qsizetype star = identityText.indexOf(QLatin1Char('*'));
    // Example: "ABC*ZEL84_V1" gives "ZEL84_V1".
    return star < 0 ? identityText : identityText.mid(star + 1);
}

Split splitAtFirstUnderscore(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('_'));
    // Example: "ZEL84_V1_2" gives head "ZEL84" and tail "V1_2".
    if (at < 0) return {QString(), text};
    return {text.left(at), text.mid(at + 1)};
}

QStringList versionsOfList(const QString& listText) {
    QStringList versions = listText.split(QLatin1Char('&'));
    // split always returns at least one element, so there is always one to drop: "V1&V2&" gives V1
    // and V2, and text without "&" gives an empty list.
    versions.removeLast();  // what follows the last "&"
    return versions;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

QByteArrayView digitRun(QByteArrayView text, qsizetype& pos) {
    const qsizetype start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    // pos is left just past the digits, and the run may be empty.
    return text.sliced(start, pos - start);
}

// Leading zeros do not count; then the longer run is the larger number.
int compareNumbers(QByteArrayView a, QByteArrayView b) {
    const auto stripZeros = [](QByteArrayView run) {
        while (run.size() > 1 && run.front() == '0') run = run.sliced(1);
        return run;
    };
    a = stripZeros(a);
    b = stripZeros(b);
    // Once zeros are stripped, a longer run is a larger number ("10" > "9"); runs of equal length
    // compare byte by byte, which for digits is numeric order, clamped to -1, 0 or 1.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return std::clamp(a.compare(b), -1, 1);
}

}  // namespace

int compareVersions(const QString& a, const QString& b) {
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        // Both indexes were advanced by digitRun, so the loop continues without the ++ below.
        if (isDigit(left[i]) && isDigit(right[j])) {
            const int order = compareNumbers(digitRun(left, i), digitRun(right, j));
            if (order != 0) return order;
            continue;
        }
        // Mixed or non-digit bytes compare as unsigned bytes. In "v3.09" against "v3.10", the runs
        // "09" and "10" become "9" and "10", so the result is -1.
        if (left[i] != right[j])
            return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]) ? -1
                                                                                             : 1;
        ++i;
        ++j;
    }
    // With an equal common part, the text that goes on is larger: "V1" < "V1a". "V01" and "V1"
    // compare equal.
    if (i < left.size()) return 1;
    if (j < right.size()) return -1;
    return 0;
}

QStringList newerVersions(const QStringList& versions, const QString& phoneVersion) {
    QStringList newer;
    for (const QString& version : versions)
        if (compareVersions(version, phoneVersion) > 0) newer << version;
    return newer;
}

}  // namespace firmware
