/*
 * Checks and arms the faults of a virtual phone. A single table pairs each fault's usage-text
 * triple with a Kind. faultKeys exposes the triples, and faultValueError checks a value against
 * the fault's Kind. armFault and clearAllFaults write to the phone's [faults] section and reset
 * the [state] entries that go with each fault: "_fired" markers, "_since" baselines,
 * connect_failures and unplug_calls. The history checks compare a live counter, meta_sessions or
 * flashes, with the baseline saved when the fault was armed.
 */
#include "faults.h"

#include <QStringList>

#include "phone.h"

namespace phonesim {
namespace {

// In this file a Kind only selects the value check in understood.
enum class Kind { Status, Count, Flag, Stage, Percent, Items, Step, RangeIndex };

struct Rule {
    FaultKey text;
    Kind kind;
};

// The table is built on the first call. Its order is the order faultKeys returns, and so the order
// of the usage text.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {{"connect", "status", "every META connect fails with it"}, Kind::Status},
        {{"connect_count", "n", "only the first n connects fail"}, Kind::Count},
        {{"reconnect", "status", "connects after the next successful flash fail with it"},
         Kind::Status},
        {{"version_read", "status", "the version read (41) fails with it"}, Kind::Status},
        {{"no_brom_port", "1", "once the next META session has ended the phone shows no port"},
         Kind::Flag},
        {{"flash_stage", "da|bootloader|firmware|parameter|format|postprocess",
          "the flash run fails in that stage"},
         Kind::Stage},
        {{"flash_percent", "0-100", "... when the stage reaches the percent"}, Kind::Percent},
        {{"missing_items", "item,item", "the NVRAM items are absent"}, Kind::Items},
        {{"item_length_change", "item,item",
          "every flash gives the NVRAM items a record 4 bytes longer"},
         Kind::Items},
        {{"unplug_at", "<library>:<ordinal or function>[:n]",
          "the phone leaves the bus at the n-th such call"},
         Kind::Step},
        {{"pause_after", "<library>:<ordinal or function>",
          "each such call holds its caller 5 s once it is traced"},
         Kind::Step},
        {{"app_open", "status", "the application-layer open (6) answers it"}, Kind::Status},
        {{"busy", "1", "scatter, DA and authentication loads answer 5005"}, Kind::Flag},
        {{"da_damaged", "1", "the DA load answers 5002"}, Kind::Flag},
        {{"da_check", "status", "the DA check (27) answers it once"}, Kind::Status},
        {{"scatter", "status", "the scatter load answers it"}, Kind::Status},
        {{"image_check", "status", "the image check (17) answers it once"}, Kind::Status},
        {{"folder_save", "status", "the folder backup save (873, 877) answers it"}, Kind::Status},
        {{"folder_finish", "status", "the folder backup finish (883) answers it"}, Kind::Status},
        {{"folder_load", "status", "the folder restore load (875, 879) answers it"}, Kind::Status},
        {{"folder_restore_finish", "status", "the folder restore finish (885) answers it"},
         Kind::Status},
        {{"imei_location", "status", "the query (296) for META_MISC_GetIMEILocation_r answers it"},
         Kind::Status},
        {{"range_6651", "0-6", "the range table read (27) answers 6651 at that index"},
         Kind::RangeIndex},
    };
    return table;
}

// Linear search by exact key. An unknown key gives null, which isFaultKey and faultValueError rely
// on.
const Rule* ruleOf(const QString& key) {
    for (const Rule& rule : rules())
        if (key == QLatin1String(rule.text.key)) return &rule;
    return nullptr;
}

// Empty, non-numeric or out-of-int text fails toInt, so it is rejected. For example, "101" is
// rejected for 0..100.
bool isNumberIn(const QString& value, int low, int high) {
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number >= low && number <= high;
}

const QStringList kStages = {"da", "bootloader", "firmware", "parameter", "format", "postprocess"};
const QStringList kLibraries = {"brom",    "meta_dll", "meta_app",
                                "usbport", "miodll",   "sla_challenge"};

// Accepts "library:name" or "library:name:n" with n from 1 to 1000000, for example "brom:12:3".
// Besides being non-empty, the middle part is not checked, so "usbport::2" fails only because it
// is empty.
bool isStep(const QString& value) {
    const QStringList parts = value.split(':');
    if (parts.size() < 2 || parts.size() > 3) return false;
    if (!kLibraries.contains(parts[0]) || parts[1].isEmpty()) return false;
    return parts.size() == 2 || isNumberIn(parts[2], 1, 1000000);
}

// An empty value splits into one empty item and fails. "a,,b" and "a b" fail too.
bool isItemList(const QString& value) {
    const QStringList items = value.split(',');
    for (const QString& item : items)
        if (item.isEmpty() || item.contains(' ')) return false;
    return true;
}

bool understood(Kind kind, const QString& value) {
    bool ok = false;
    switch (kind) {
        case Kind::Status:  // 0 answers as without the fault
            // Any integer passes, negative ones included.
            value.toInt(&ok);
            return ok;
        case Kind::Count:
            return isNumberIn(value, 1, 1000000);
        case Kind::Flag:
            return value == QLatin1String("1");
        case Kind::Stage:
            return kStages.contains(value);
        case Kind::Percent:
            return isNumberIn(value, 0, 100);
        case Kind::Items:
            return isItemList(value);
        case Kind::Step:
            return isStep(value);
        case Kind::RangeIndex:
            return isNumberIn(value, 0, 6);
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

// The counter a history fault is measured against, kept in [state].
QString baselineKey(const QString& key) { return key + QStringLiteral("_since"); }

}  // namespace

// Built once from the rule table, keeping its order.
const std::vector<FaultKey>& faultKeys() {
    static const std::vector<FaultKey> keys = [] {
        std::vector<FaultKey> texts;
        for (const Rule& rule : rules()) texts.push_back(rule.text);
        return texts;
    }();
    return keys;
}

bool isFaultKey(const QString& key) { return ruleOf(key) != nullptr; }

// Example: key connect_count with value "0" gives: fault connect_count takes n, not "0".
QString faultValueError(const QString& key, const QString& value) {
    const Rule* rule = ruleOf(key);
    if (!rule) return QStringLiteral("unknown fault key %1").arg(key);
    if (understood(rule->kind, value)) return {};
    return QStringLiteral("fault %1 takes %2, not \"%3\"").arg(key, rule->text.value, value);
}

// Clearing the key's _fired marker is what lets a fault that answers once answer again.
void armFault(Phone& phone, const QString& key, const QString& value) {
    phone.setFault(key, value);
    phone.setState(key + QStringLiteral("_fired"), {});
    if (key == QLatin1String("no_brom_port")) {
        // A session still open when the fault is set ends after it: it counts.
        const int open = phone.mode() == Mode::Meta ? 1 : 0;
        phone.setState(baselineKey(key),
                       QString::number(phone.stateNumber("meta_sessions") - open));
    }
    // The baseline is the current flash count, so only a later rise in flashes makes
    // flashedSinceArmed true.
    if (key == QLatin1String("reconnect"))
        phone.setState(baselineKey(key), QString::number(phone.stateNumber("flashes")));
    // Emptying connect_failures makes stateNumber read it as 0 again.
    if (key == QLatin1String("connect") || key == QLatin1String("connect_count"))
        phone.setState(QStringLiteral("connect_failures"), {});
    // unplug_calls restarts from empty, so the n of "library:name:n" counts from this arming.
    if (key == QLatin1String("unplug_at")) phone.setState(QStringLiteral("unplug_calls"), {});
}

// Blanks every fault value. For each table key it also clears _fired and _since, and then the two
// shared counters. State keys for names outside the table are left as they are.
void clearAllFaults(Phone& phone) {
    phone.clearFaults();
    for (const FaultKey& fault : faultKeys()) {
        phone.setState(QString::fromLatin1(fault.key) + QStringLiteral("_fired"), {});
        phone.setState(baselineKey(QString::fromLatin1(fault.key)), {});
    }
    phone.setState(QStringLiteral("connect_failures"), {});
    phone.setState(QStringLiteral("unplug_calls"), {});
}

// A missing baseline reads as 0, so for a fault never armed through armFault, any recorded session
// counts.
bool sessionEndedSinceArmed(const Phone& phone, const QString& key) {
    return phone.stateNumber(QStringLiteral("meta_sessions")) > phone.stateNumber(baselineKey(key));
}

bool flashedSinceArmed(const Phone& phone, const QString& key) {
    return phone.stateNumber(QStringLiteral("flashes")) > phone.stateNumber(baselineKey(key));
}

}  // namespace phonesim
