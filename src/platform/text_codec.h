#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Outside texts (settings, package files, server answers) come as UTF-8 or as
// GBK from older Windows tools: valid UTF-8 is read as such, anything else as GBK.
QString decodeOutsideText(const QByteArray& bytes);

bool isValidUtf8(const QByteArray& bytes);

// GBK bytes of a text, for the rules that count a text in GBK bytes (the phone's buffers).
QByteArray encodeGbk(const QString& text);

}  // namespace platform
