// Stand-in for the authentication library. The program never calls it; it
// hands the two entries to the connect and the flash run, which would call
// them to answer a phone's challenge. The virtual phone asks no challenge, so
// the entries only answer with the challenge itself.

#include <cstdint>
#include <cstring>

#include "chipdefs/sla_challenge_ordinals.h"
#include "export.h"

// Each ordinal_<n> below is declared first from its row of the table.
KESTRUP_SLA_CHALLENGE_ORDINALS(PHONESIM_ORDINAL_EXPORT)

PHONESIM_EXPORT std::int32_t ordinal_1(void* context, const std::uint8_t* challenge,
                                       std::uint32_t length, std::uint8_t* response,
                                       std::uint32_t* responseLength) {
    (void)context;
    if (!challenge || !response || !responseLength || *responseLength < length) return 1;
    std::memcpy(response, challenge, length);
    *responseLength = length;
    return 0;
}

PHONESIM_EXPORT std::int32_t ordinal_2(void* context, std::uint8_t* response) {
    (void)context;
    (void)response;
    return 0;
}
