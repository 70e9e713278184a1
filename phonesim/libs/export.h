#pragma once

// Stand-in libraries offer ordinal n under the C symbol ordinal_<n>.
#define PHONESIM_EXPORT extern "C" __attribute__((visibility("default")))
