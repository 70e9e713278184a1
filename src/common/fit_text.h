#pragma once

#include <QByteArray>
#include <QString>

namespace meta {

// The UTF-8 form of text cut to at most maxBytes bytes, never in the middle of
// a character: a text for a fixed buffer of the libraries is cut to fit, not overrun.
QByteArray utf8Fitting(const QString& text, qsizetype maxBytes);

}  // namespace meta
