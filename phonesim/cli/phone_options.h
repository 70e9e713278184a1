#pragma once

#include <QStringList>

#include "core/templates.h"
#include "options.h"

// The options of `phonesim create`: what they are called and how they change
// the preset's template.
namespace phonesim::cli {

const QStringList& phoneValueOptions();
const QStringList& phoneFlagOptions();

// Applies the options to the template; the first value that is not
// understood, as a message, or empty.
QString applyPhoneOptions(const Options& options, PhoneTemplate* phone);

}  // namespace phonesim::cli
