/*
 * Checks create's phone options and applies them to a PhoneTemplate: the two name lists tell
 * Options which options take values and which are flags, and applyPhoneOptions then tests each
 * one's presence with flag, checks its text and sets the field. Options not given leave the
 * template's values, such as a preset's, unchanged. The first bad value returns a message at once,
 * and fields set before it stay changed.
 */
#include "phone_options.h"

#include <QRegularExpression>

namespace phonesim::cli {
namespace {

// The pattern is anchored, so the whole value must match: "V2_1" passes the version pattern but
// not the model one.
bool matches(const QString& value, const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern)))
        .match(value)
        .hasMatch();
}

// Base 0 reads "0x200000" as hex, 2097152, and other text as decimal or, with a leading 0, octal;
// values above highest are refused.
std::optional<std::uint32_t> number(const QString& value, std::uint32_t highest) {
    bool ok = false;
    const qulonglong parsed = value.toULongLong(&ok, 0);
    if (!ok || parsed > highest) return std::nullopt;
    return static_cast<std::uint32_t>(parsed);
}

// Gives, for example, --apc takes newer or older, not "x".
QString refused(const QString& option, const QString& value, const char* wanted) {
    return QStringLiteral("--%1 takes %2, not \"%3\"").arg(option, QLatin1String(wanted), value);
}

}  // namespace

const QStringList& phoneValueOptions() {
    static const QStringList names = {
        "preset", "model",     "version", "imei1",        "imei2",      "barcode", "bt-chip",
        "apc",    "chip-type", "chip-id", "capabilities", "operations", "bridge"};
    return names;
}

const QStringList& phoneFlagOptions() {
    static const QStringList names = {"second-imei",    "no-second-imei", "custom-item",
                                      "no-custom-item", "wlan",           "no-wlan"};
    return names;
}

QString applyPhoneOptions(const Options& options, PhoneTemplate* t) {
    const auto text = [&options](const char* name) { return options.value(name); };
    // flag only tells whether "--model" is present; its text comes from value.
    if (options.flag("model")) {
        if (!matches(text("model"), "[A-Za-z0-9-]+"))
            return refused("model", text("model"), "letters, digits and '-'");
        t->model = text("model");
    }
    if (options.flag("version")) {
        // Versions such as V2_1 are common; only the model must stay free of '_'.
        if (!matches(text("version"), "[A-Za-z0-9._-]+"))
            return refused("version", text("version"), "letters, digits, '.', '_' and '-'");
        t->version = text("version");
    }
    for (const char* name : {"imei1", "imei2"}) {
        if (!options.flag(name)) continue;
        if (!matches(text(name), "[0-9]{14,15}"))
            return refused(name, text(name), "14 or 15 digits");
        (QLatin1String(name) == QLatin1String("imei1") ? t->imei1 : t->imei2) = text(name);
    }
    // [!-~] is printable ASCII without the space, and 1 to 99 such characters are allowed.
    if (options.flag("barcode")) {
        // Short or odd barcodes exist on real phones; the tool must cope with them.
        if (!matches(text("barcode"), "[!-~]{1,99}"))
            return refused("barcode", text("barcode"), "1 to 99 printable ASCII characters");
        t->barcode = text("barcode");
    }
    // Each option and its no- form are applied in this order, so when both are given the no- form
    // wins.
    if (options.flag("second-imei")) t->secondImei = true;
    if (options.flag("no-second-imei")) t->secondImei = false;
    if (options.flag("custom-item")) t->customItem = true;
    if (options.flag("no-custom-item")) t->customItem = false;
    if (options.flag("wlan")) t->wlan = true;
    if (options.flag("no-wlan")) t->wlan = false;
    // Any kind from 0 to 255 is taken, not only the kinds listed in the usage text.
    if (options.flag("bt-chip")) {
        const auto kind = number(text("bt-chip"), 255);
        if (!kind) return refused("bt-chip", text("bt-chip"), "a chip kind 0-255");
        t->btChipKind = static_cast<int>(*kind);
    }
    if (options.flag("apc")) {
        if (!matches(text("apc"), "newer|older"))
            return refused("apc", text("apc"), "newer or older");
        t->newerApc = text("apc") == QLatin1String("newer");
    }
    if (options.flag("chip-type")) {
        // Both chip numbers may use the full 32-bit range, up to 0xFFFFFFFF.
        const auto type = number(text("chip-type"), 0xFFFFFFFFu);
        if (!type) return refused("chip-type", text("chip-type"), "a number");
        t->chipType = *type;
    }
    if (options.flag("chip-id")) {
        const auto id = number(text("chip-id"), 0xFFFFFFFFu);
        if (!id) return refused("chip-id", text("chip-id"), "a number such as 0x200000");
        t->chipId = *id;
    }
    if (options.flag("capabilities")) {
        const auto flags = number(text("capabilities"), 255);
        if (!flags) return refused("capabilities", text("capabilities"), "a flag byte 0-255");
        t->capabilities = *flags;
    }
    if (options.flag("operations")) {
        // The pattern admits an empty value, which split turns into an empty list, while "a,b"
        // gives a and b.
        if (!matches(text("operations"), "([A-Za-z0-9_]+(,[A-Za-z0-9_]+)*)?"))
            return refused("operations", text("operations"), "names separated by ','");
        t->operations = text("operations").split(',', Qt::SkipEmptyParts);
    }
    if (options.flag("bridge")) {
        if (!matches(text("bridge"), "none|oxford"))
            return refused("bridge", text("bridge"), "none or oxford");
        t->bridge = text("bridge");
    }
    return {};
}

}  // namespace phonesim::cli
