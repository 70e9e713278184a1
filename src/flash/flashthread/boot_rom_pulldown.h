#pragma once

#include <cstdint>

namespace flash {

// The boot ROM's stage callback: writes the phone's GPIO pull-down words at the stage that
// wants them; 0 (go on) always.
std::int32_t pullDownAtBootRomStage(std::uintptr_t link, std::uintptr_t target,
                                    std::uint32_t stage);

}  // namespace flash
