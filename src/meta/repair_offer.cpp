/*
 * Picks the failed-upgrade records to offer for repair: each must have an unfinished restore,
 * match the phone seen and have a whole backup. Also takes the model code out of a version text.
 */
#include "repair_offer.h"

namespace meta {
namespace {

// An empty string counts as blank too, since its count of zeros equals its zero length.
bool isBlank(const QString& imei) { return imei.count('0') == imei.size(); }

bool belongsTo(const FailureRecord& record, const PhoneSeen& phone,
               const std::function<QString(const FailureRecord&)>& modelCodeOf) {
    // A phone that never answered cannot be told apart, so every record matches.
    if (!phone.answered) return true;
    if (!phone.imeiRead) return false;
    if (!isBlank(phone.imei)) return record.imei1 == phone.imei;
    // A blank IMEI falls back to the model code; an empty model code matches nothing.
    return !phone.modelCode.isEmpty() && modelCodeOf(record) == phone.modelCode;
}

}  // namespace

QString modelCodeOfVersionText(const QString& versionText) {
    // For example "X*M7_v2" gives "M7"; a text with no "_" after the star gives an empty code.
    const qsizetype star = versionText.indexOf('*');
    const QString identity = star < 0 ? versionText : versionText.mid(star + 1);
    const qsizetype underscore = identity.indexOf('_');
    return underscore < 0 ? QString() : identity.left(underscore);
}

std::vector<FailureRecord> recordsToOffer(
    const std::vector<FailureRecord>& records, const PhoneSeen& phone,
    const std::function<QString(const FailureRecord&)>& modelCodeOf,
    const std::function<bool(const FailureRecord&)>& backupWhole) {
    std::vector<FailureRecord> offered;
    // Input order is kept, so the newest records stay first.
    for (const FailureRecord& record : records)
        if (record.restoreUnfinished() && belongsTo(record, phone, modelCodeOf) &&
            backupWhole(record))
            offered.push_back(record);
    return offered;
}

}  // namespace meta
