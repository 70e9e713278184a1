#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

// Rules of the segmented downloader: URL split, part names and their removal,
// part geometry and the reading of response headers.
namespace download {

struct HostAndObject {
    QString host;
    QString object;
};

// "http://host/path" -> host "host", object "/path"; without "/" the host is
// empty and the whole text is the object.
HostAndObject splitUrl(const QString& url);

// <part folder><file name part of target>-<index>.hpt
QString partFileName(const QString& partFolder, const QString& target, int index);

// Where a part's validator (ETag or Last-Modified) is kept, beside its part file.
QString validatorFileName(const QString& partFile);

// Deletes a part file together with its validator: a validator left behind
// would vouch for whatever part is begun under that name next.
void removePartFile(const QString& partFile);

struct PartRange {
    qint64 start = 0;
    qint64 length = 0;
};

// Part i < count-1 starts at i*b with b = size/count bytes; the last part
// takes the rest.
std::vector<PartRange> partGeometry(qint64 size, int count);

// What the downloader needs from a response's header block.
struct ResponseHead {
    long status = 0;
    qint64 contentLength = -1;
    qint64 rangeStart = -1;  // first byte of a "Content-Range: bytes a-b/c"
    qint64 rangeEnd = -1;    // b of "Content-Range: bytes a-b/c"
    qint64 totalSize = -1;   // c of "Content-Range: bytes a-b/c" or "bytes */c"
    QByteArray etag;
    QByteArray lastModified;
    QByteArray contentEncoding;  // every Content-Encoding field, joined by ", "
    bool hasLocation = false;
    // The empty line after a final status block: >= 200 and not a redirect the
    // transfer follows.
    bool complete = false;

    // Feeds one raw header line as the transfer delivers it (with CR LF).
    void addLine(const QByteArray& line);

    // File offset of the first body byte, or -1 when the body is not file data
    // (an error status, or a status that carries no part of the file).
    qint64 bodyStart() const;

    // A 206 whose Content-Length is the length of the range it names: its body can only
    // be that range. A body without a length may end anywhere, so it does not qualify.
    bool carriesItsRange() const;

    // The body is the file's own bytes: no Content-Encoding, or only "identity". A coded
    // body (gzip, ...) is something else, whatever its lengths say.
    bool bodyIsUncoded() const;

    // The identity of the file version: a strong ETag, else Last-Modified.
    QByteArray validator() const;
};

}  // namespace download
