/*
 * Reads outside text as UTF-8 when it is valid UTF-8 and through iconv from GBK otherwise, and
 * turns text into GBK bytes with the same iconv helper, which opens a fresh converter for each
 * call.
 */
#include "text_codec.h"

#include <iconv.h>

#include <QStringDecoder>
#include <memory>

namespace platform {
namespace {

QByteArray convert(const char* to, const char* from, const QByteArray& input) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);

    // Room for four output bytes per input byte plus four: a 10-byte input gets a 44-byte buffer,
    // later cut to what was written.
    QByteArray output(input.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char* out = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    while (inLeft > 0) {
        // A result other than -1 means all remaining input converted.
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
        // Any other error, such as a full output buffer, ends the loop and keeps the bytes
        // converted so far.
        if (errno != EILSEQ && errno != EINVAL) break;
        // An undecodable byte is skipped rather than ending the whole text.
        ++in;
        --inLeft;
    }
    output.truncate(static_cast<qsizetype>(out - output.data()));
    return output;
}

}  // namespace

bool isValidUtf8(const QByteArray& bytes) {
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

QString decodeOutsideText(const QByteArray& bytes) {
    if (isValidUtf8(bytes)) return QString::fromUtf8(bytes);
    return QString::fromUtf8(convert("UTF-8", "GBK", bytes));
}

QByteArray encodeGbk(const QString& text) { return convert("GBK", "UTF-8", text.toUtf8()); }

}  // namespace platform
