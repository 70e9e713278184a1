/*
 * Fits an IMEI into its 18-byte field: whole-character UTF-8 up to 17 bytes, with the rest zeroed.
 * The assertion keeps the field the size of ImeiText.
 */
#include "phone_record.h"

#include <cstring>

#include "chiplib/meta_api.h"
#include "common/fit_text.h"

namespace meta {

static_assert(sizeof(ImeiField) == sizeof(ImeiText), "the records and the META calls share IMEIs");

void storeImei(ImeiField& field, const QString& imei) {
    const QByteArray kept = utf8Fitting(imei, static_cast<qsizetype>(field.size()) - 1);
    field.fill(0);
    std::memcpy(field.data(), kept.constData(), static_cast<std::size_t>(kept.size()));
}

}  // namespace meta
