#pragma once

#include <cstdint>

namespace flash {

// The boot ROM stage at which the phone's GPIO is pulled down.
inline constexpr std::uint32_t kPullDownStage = 4;

// Writes the pull-down words when stage is the pull-down stage; 0 (go on) always.
std::int32_t pullDownAtBootRomStage(std::uintptr_t link, std::uintptr_t target,
                                    std::uint32_t stage);

}  // namespace flash
