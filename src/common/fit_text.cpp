/*
 * Cuts the UTF-8 form of a text at a character boundary, so a fixed-size buffer never gets half a
 * character.
 */
#include "fit_text.h"

namespace meta {
namespace {

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

QByteArray utf8Fitting(const QString& text, qsizetype maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) return bytes;
    qsizetype end = maxBytes;
    while (end > 0 && isContinuationByte(bytes[end])) --end;
    bytes.truncate(end);
    return bytes;
}

}  // namespace meta
