/*
 * Keeps one command's arguments with the option names it accepts, written without dashes; problem
 * checks them in one pass, and positional, flag and value scan the list again, so callers check
 * problem first.
 */
#include "options.h"

namespace phonesim::cli {

Options::Options(QStringList args, QStringList valued, QStringList flags)
    : args_(std::move(args)), valued_(std::move(valued)), flags_(std::move(flags)) {}

bool Options::takesValue(const QString& option) const {
    return option.startsWith(QLatin1String("--")) && valued_.contains(option.mid(2));
}

QString Options::problem() const {
    for (int i = 0; i < args_.size(); ++i) {
        const QString& arg = args_[i];
        if (!arg.startsWith(QLatin1String("--"))) continue;
        if (takesValue(arg)) {
            // A valued option always takes the next argument, even one starting with "--"; at the
            // end of the list it is an error.
            if (++i >= args_.size()) return QStringLiteral("%1 needs a value").arg(arg);
            continue;
        }
        if (!flags_.contains(arg.mid(2))) return QStringLiteral("unknown option %1").arg(arg);
    }
    return {};
}

// Skips options and each valued option's value: in "a --model M b", index 1 is b, and an index
// past the end gives an empty string.
QString Options::positional(int index) const {
    int seen = 0;
    for (int i = 0; i < args_.size(); ++i) {
        if (args_[i].startsWith(QLatin1String("--"))) {
            if (takesValue(args_[i])) ++i;
            continue;
        }
        if (seen++ == index) return args_[i];
    }
    return {};
}

// True for any occurrence of "--name", wherever it stands, so it also tells whether a valued
// option was given.
bool Options::flag(const QString& name) const { return args_.contains("--" + name); }

QString Options::value(const QString& name, const QString& fallback) const {
    const int at = args_.indexOf("--" + name);
    // The first occurrence wins; the fallback is used when the option is absent or is the last
    // argument.
    return at >= 0 && at + 1 < args_.size() ? args_[at + 1] : fallback;
}

}  // namespace phonesim::cli
