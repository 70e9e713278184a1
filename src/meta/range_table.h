#pragma once

#include "chiplib/meta_api.h"

namespace meta {

// The first seven values and the seven from index 13 on carry limits
// (6650 and 1000000); a table beyond them is not the phone's own.
bool rangeTableWithinLimits(const RangeTable& table);

// The phone's table after a restore: within the limits and, for the limited
// values, equal to the saved table.
bool rangeTableRestored(const RangeTable& phone, const RangeTable& saved);

}  // namespace meta
