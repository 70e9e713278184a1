#pragma once

#include <array>

// Names of the phone's NVRAM items that the program keeps across a flash. The
// program and the virtual phone both take them from here.
namespace chiplib::nvram {

// The maker's own backup item.
inline constexpr const char* kCustomItem = "NVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID";

// The WLAN items, in the order they are saved.
inline constexpr std::array<const char*, 8> kWlanItems = {
    "NVRAM_EF_WNDRV_TX_POWER_2400M_LID",
    "NVRAM_EF_WNDRV_TX_POWER_5000M_LID",
    "NVRAM_EF_WNDRV_TX_ALC_POWER_LID",
    "NVRAM_EF_WNDRV_ALC_SLOPE_LID",
    "NVRAM_EF_WNDRV_EXT_SETTING_TRIMVAL_THERMOVAL_LID",
    "NVRAM_EF_WIFI_MAC_ADDRESS_LID",
    "NVRAM_EF_WNDRV_MAC_ADDRESS_LID",
    "NVRAM_EF_WNDRV_DAC_DC_OFFSET_LID",
};

// The Bluetooth radio record that holds the address on chips of kind 18, 19
// and 20; nullptr for the kinds that keep it elsewhere.
constexpr const char* btRadioItem(int chipKind) {
    switch (chipKind) {
        case 18:
            return "NVRAM_EF_BTRADIO_MT6611_LID";
        case 19:
            return "NVRAM_EF_BTRADIO_MT6612_LID";
        case 20:
            return "NVRAM_EF_BTRADIO_MT6616_LID";
        default:
            return nullptr;
    }
}

}  // namespace chiplib::nvram
