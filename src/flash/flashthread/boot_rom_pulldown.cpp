#include "boot_rom_pulldown.h"

#include <array>
#include <utility>

#include "chiplib/brom_api.h"

namespace flash {
namespace {

constexpr std::uint32_t kPullDownStage = 4;
// Pull-down of the phone's GPIO while its boot ROM runs: address and value.
constexpr std::array<std::pair<std::uint32_t, std::uint16_t>, 3> kPullDownWrites{{
    {0x80120128, 0x000C},
    {0x80120014, 0x0002},
    {0x801200A8, 0x0002},
}};

}  // namespace

std::int32_t pullDownAtBootRomStage(std::uintptr_t link, std::uintptr_t target,
                                    std::uint32_t stage) {
    if (stage != kPullDownStage) return 0;
    for (const auto& [address, value] : kPullDownWrites)
        brom::bromWriteWords(link, target, address, &value, 1);
    return 0;
}

}  // namespace flash
