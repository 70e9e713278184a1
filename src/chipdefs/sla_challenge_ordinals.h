#pragma once

#include <cstdint>

// The authentication library libsla_challenge.so, imported by ordinal: one row
// X(ordinal, name, signature) per entry. The program never calls them; their
// addresses go into the connect request and the flash boot argument, whose
// library calls them to answer a phone's challenge. See meta_dll_ordinals.h
// for what follows from the rows.
#define KESTRUP_SLA_CHALLENGE_ORDINALS(X)                                              \
    X(1, answerChallenge,                                                              \
      std::int32_t(void* context, const std::uint8_t* challenge, std::uint32_t length, \
                   std::uint8_t* response, std::uint32_t* responseLength))             \
    X(2, releaseAnswer, std::int32_t(void* context, std::uint8_t* response))
