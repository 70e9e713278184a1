#pragma once

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "chiplib/brom_api.h"

// Stage callbacks of a flash run that record (stage, percent) pairs into the
// Progress their context points at; -1 marks a stage's start.
namespace flash_progress {

using Progress = std::vector<std::pair<QString, int>>;

template <int Stage>
const char* stageName() {
    constexpr const char* names[] = {"da",        "bootloader", "firmware",
                                     "parameter", "format",     "postprocess"};
    return names[Stage];
}

template <int Stage>
brom::ChipStatus onStart(void* context) {
    static_cast<Progress*>(context)->push_back({stageName<Stage>(), -1});
    return 0;
}

template <int Stage>
brom::ChipStatus onBytes(std::uint8_t percent, std::uint32_t, std::uint32_t, void* context) {
    static_cast<Progress*>(context)->push_back({stageName<Stage>(), percent});
    return 0;
}

template <int Stage>
brom::ChipStatus onPercent(std::uint8_t percent, void* context) {
    static_cast<Progress*>(context)->push_back({stageName<Stage>(), percent});
    return 0;
}

inline brom::ChipStatus onFormatStart(std::uint32_t, std::uint32_t, std::uint32_t, void* context) {
    static_cast<Progress*>(context)->push_back({stageName<4>(), -1});
    return 0;
}

}  // namespace flash_progress
