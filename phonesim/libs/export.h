#pragma once

#include <type_traits>

// Stand-in libraries offer ordinal n under the C symbol ordinal_<n>.
#define PHONESIM_EXPORT extern "C" __attribute__((visibility("default")))

// Declares ordinal_<n> of one row of an ordinal table in chipdefs/ with the
// row's signature: a definition that disagrees with its row then conflicts
// with this declaration and does not compile.
#define PHONESIM_ORDINAL_EXPORT(ordinal, name, signature) \
    PHONESIM_EXPORT std::type_identity_t<signature> ordinal_##ordinal;
