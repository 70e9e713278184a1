/*
 * Builds the log-upload query path, percent-encoding each of the three values on its own before
 * joining them.
 */
#include "server/upload/addlog_path.h"

#include <QByteArray>

namespace quillom {

namespace {

// QByteArray::toPercentEncoding escapes "&", "=" and spaces, so "a b&c" arrives as "a%20b%26c" and
// cannot start another field.
std::string encoded(std::string_view value) {
    return QByteArray(value.data(), static_cast<qsizetype>(value.size()))
        .toPercentEncoding()
        .toStdString();
}

}  // namespace

std::string addlogPath(std::string_view imei, std::string_view model, std::string_view data) {
    return "/port/addlog.asp?imei=" + encoded(imei) + "&model=" + encoded(model) +
           "&data=" + encoded(data);
}

}  // namespace quillom
