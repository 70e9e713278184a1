#pragma once

#include <QString>
#include <QStringList>

// The text rules of the phone check page: identity texts, version lists and
// the test-version marker.
namespace firmware {

// The marker a test version carries in the list; it is added and removed as
// text, whatever the encoding of the answer it came in.
inline const QString kTestMarker = QStringLiteral("_测试版_");

// A version ending in one of u..z is a test version: the marker goes before
// its last letter. Any other version is returned unchanged.
QString MarkTestVersion(const QString& version);
// The version as the server knows it, without the marker.
QString UnmarkTestVersion(const QString& listText);

// Every occurrence of what replaced by by, searching again from the start
// each time; an empty what, which would never end, changes nothing.
QString ReplaceAll(QString text, const QString& what, const QString& by);

// True unless the identity names a model that takes no data files.
bool IsDataCopyModel(const QString& identityText);

// The identity text after its first "*" (all of it without one).
QString identityOf(const QString& identityText);

// Text before and after the first "_"; without one, nothing and all of it.
struct Split {
    QString head;
    QString tail;
};
Split splitAtFirstUnderscore(const QString& text);

// The versions of a list answer's body after its leading "l": each ended by
// "&", text after the last "&" ignored.
QStringList versionsOfList(const QString& listText);

// Orders versions as the upgrade server does, on their UTF-8 bytes: runs of digits by value,
// everything else byte by byte ("V2" < "V10", "v3.09" < "v3.10"). Negative, 0 or positive.
int compareVersions(const QString& a, const QString& b);

// The versions newer than the phone's own, in the list's order: whatever a list offers, a
// phone is never taken back to an older or the same firmware.
QStringList newerVersions(const QStringList& versions, const QString& phoneVersion);

}  // namespace firmware
