#pragma once

#include <QString>
#include <QStringView>

// Reading an HTML page in one pass, without Qt's HTML reader.
namespace notes {

// Whether Qt's HTML reader would take long over the page: it slows with the square of the
// nesting depth, of the pictures in a paragraph and of the items in a list.
bool outgrowsQtReader(QStringView html);

// The text of an HTML page: tags dropped, the contents of scripts and style sheets too,
// a line for each block, white space collapsed and the common entities decoded.
QString plainTextOf(QStringView html);

}  // namespace notes
