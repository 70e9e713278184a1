/*
 * Provides the rules of a download split into parts. splitUrl divides a URL into host and object,
 * and further helpers name each part file and its validator file and divide a size into byte
 * ranges. ResponseHead is fed header lines one by one and keeps only the last status block. From
 * those lines it tells where the body starts, whether a 206 answer carries exactly its stated
 * range, whether the body has no content coding, and which validator may go into If-Range.
 */
#include "download_rules.h"

#include <QFileInfo>
#include <algorithm>

#include "platform/file_ops.h"

namespace download {

HostAndObject splitUrl(const QString& url) {
    QString rest = url;
    if (rest.contains(QStringLiteral("http://"))) rest.remove(0, 7);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0) return {QString(), rest};
    return {rest.left(slash), rest.mid(slash)};
}

// The folder is joined without a separator, so it must end with one: "C:/tmp/" and "x/fw.bin" with
// index 2 give "C:/tmp/fw.bin-2.hpt".
QString partFileName(const QString& partFolder, const QString& target, int index) {
    return partFolder + QFileInfo(target).fileName() + QLatin1Char('-') + QString::number(index) +
           QStringLiteral(".hpt");
}

QString validatorFileName(const QString& partFile) { return partFile + QStringLiteral(".tag"); }

void removePartFile(const QString& partFile) {
    // The part goes first: a part left without its validator would be continued as
    // whatever version the server has then. Whatever is at their places goes: a link
    // itself, never what it names.
    platform::deleteTree(partFile);
    platform::deleteTree(validatorFileName(partFile));
}

// The last part takes the remainder. Size 10 with count 3 gives {0,3}, {3,3} and {6,4}. A count
// below 1 or a negative size gives no parts.
std::vector<PartRange> partGeometry(qint64 size, int count) {
    std::vector<PartRange> parts;
    if (count < 1 || size < 0) return parts;
    const qint64 each = size / count;
    for (int i = 0; i < count - 1; ++i) parts.push_back({i * each, each});
    parts.push_back({(count - 1) * each, size - (count - 1) * each});
    return parts;
}

namespace {

qint64 leadingNumber(const QByteArray& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // -1 stands for text that is not a number, or for a negative value.
    return ok && value >= 0 ? value : -1;
}

// "bytes 4000-9999/10000" -> 4000
qint64 contentRangeStart(const QByteArray& value) {
    QByteArray text = value.trimmed();
    // The unit is matched without regard to case.
    if (!text.toLower().startsWith("bytes ")) return -1;
    text = text.mid(6).trimmed();
    const qsizetype dash = text.indexOf('-');
    return dash > 0 ? leadingNumber(text.left(dash)) : -1;
}

// "bytes 4000-9999/10000" -> 9999
qint64 contentRangeEnd(const QByteArray& value) {
    const qsizetype dash = value.indexOf('-');
    const qsizetype slash = value.lastIndexOf('/');
    return dash > 0 && slash > dash ? leadingNumber(value.mid(dash + 1, slash - dash - 1)) : -1;
}

// "bytes 4000-9999/10000" or "bytes */10000" -> 10000
qint64 contentRangeTotal(const QByteArray& value) {
    const qsizetype slash = value.lastIndexOf('/');
    return slash > 0 ? leadingNumber(value.mid(slash + 1)) : -1;
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

void ResponseHead::addLine(const QByteArray& line) {
    const QByteArray text = line.trimmed();
    if (text.startsWith("HTTP/")) {
        // A new status block (after 1xx or a redirect) replaces the previous one.
        *this = ResponseHead();
        const QList<QByteArray> words = text.split(' ');
        // A status word that is not a number leaves the status at 0.
        if (words.size() > 1) status = words[1].toLong();
        return;
    }
    if (text.isEmpty()) {
        // A blank line ends the head only for a final status, so "100 Continue" is not complete. A
        // redirect that names a Location is not complete either, because another block follows it.
        complete = status >= 200 && !(isRedirect(status) && hasLocation);
        return;
    }
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0) return;
    const QByteArray name = text.left(colon).trimmed().toLower();
    const QByteArray value = text.mid(colon + 1).trimmed();
    // When a header repeats, its last value wins, except Content-Encoding, whose values are joined
    // in order.
    if (name == "content-length") contentLength = leadingNumber(value);
    if (name == "content-range") {
        rangeStart = contentRangeStart(value);
        rangeEnd = contentRangeEnd(value);
        totalSize = contentRangeTotal(value);
    }
    if (name == "location") hasLocation = !value.isEmpty();
    if (name == "etag") etag = value;
    if (name == "last-modified") lastModified = value;
    if (name == "content-encoding")
        contentEncoding = contentEncoding.isEmpty() ? value : contentEncoding + ", " + value;
}

qint64 ResponseHead::bodyStart() const {
    if (status == 200) return 0;
    // This is -1 when Content-Range was missing or unreadable.
    if (status == 206) return rangeStart;
    return -1;
}

bool ResponseHead::carriesItsRange() const {
    // "bytes 4000-9999/10000" needs a Content-Length of 9999 - 4000 + 1 = 6000.
    return status == 206 && rangeStart >= 0 && rangeEnd >= rangeStart &&
           contentLength == rangeEnd - rangeStart + 1;
}

bool ResponseHead::bodyIsUncoded() const {
    const QList<QByteArray> codings = contentEncoding.split(',');
    return std::all_of(codings.begin(), codings.end(), [](const QByteArray& coding) {
        const QByteArray name = coding.trimmed().toLower();
        // An empty entry counts as identity, so a response without Content-Encoding is uncoded.
        return name.isEmpty() || name == "identity";
    });
}

QByteArray ResponseHead::validator() const {
    // A weak ETag cannot be used in If-Range.
    if (!etag.isEmpty() && !etag.startsWith("W/")) return etag;
    // Without a usable ETag the Last-Modified value is used, and that value is empty when the
    // header was absent.
    return lastModified;
}

}  // namespace download
