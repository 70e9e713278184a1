#pragma once

// Binding of the USB port library libUSBPort.so: loaded by name on first use,
// each function looked up by name on its first call. A wrapper gives 4 for a
// missing pointer argument, 5 when the library cannot be loaded and 6 when
// the function is missing; never an error beyond that.

#include <QString>
#include <array>
#include <cstdint>

#include "chipdefs/status_codes.h"

namespace usbport {

using chiplib::status::kFunctionMissing;
using chiplib::status::kLibraryMissing;
using chiplib::status::kMissingArgument;

// One row of the baseband chip table; the suffix holds up to two ASCII
// letters, the first in the low byte.
struct ChipRow {
    std::uint32_t type;
    const char* description;
    std::uint16_t code;
    std::uint16_t suffix;
};
const std::array<ChipRow, 40>& chipTable();

// Filled by Init_Wait_USB_ComPort_Args, passed unchanged to Wait_USB_ComPort.
struct PortWaitRecord {
    std::uint8_t bytes[72] = {};
};

using LogCallback = void (*)(const char* first, const char* second);
using PortFilterCallback = std::int32_t (*)(const char* description, std::uint32_t a,
                                            std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                            std::uint32_t e);
using DeviceInfoCallback = void (*)(const char* text, std::uint32_t length,
                                    std::uint16_t packetSize, std::uint32_t a, std::uint32_t b,
                                    std::uint32_t c, std::uint32_t flag);

std::int32_t Init_USB_ComPort_Detection(std::int32_t mode, LogCallback log, std::int32_t valueB,
                                        std::uint8_t valueC);
// 0 when the library accepted the row, 1 when it refused it.
std::int32_t RegisterBBChipInfo(std::uint32_t type, const char* description, std::uint16_t code,
                                std::uint16_t suffix);
std::int32_t HookBromDLLReadFile(void* bromModule, std::uint8_t enable);
// The library's description of a chip type, or null; *status (optional)
// receives 0, 5 or 6.
const char* BBChipType2BBChipDesc(std::uint32_t type, std::int32_t* status = nullptr);
std::int32_t Init_Wait_USB_ComPort_Args(PortWaitRecord* record, std::uint16_t valueA,
                                        std::uint16_t valueB, const char* chipDescription,
                                        std::uint32_t timeoutMs, std::uint32_t valueD,
                                        std::uint32_t valueE, std::uint32_t valueF,
                                        PortFilterCallback filter, void* filterContext,
                                        DeviceInfoCallback deviceInfo, void* deviceInfoContext,
                                        std::uint32_t valueG, std::uint32_t valueH);
// 0 when a port was found; its number in the low 16 bits of *port.
std::int32_t Wait_USB_ComPort(PortWaitRecord* record, void* output, std::uint32_t* port);

// Device I/O control on the phone's port, given the COM handle that the flash
// library hands to its COM-init callback: 0 when the port answered the
// request, 1 when it refused it; *returned gets the number of bytes written to
// buffer.
std::int32_t Port_DeviceControl(std::intptr_t comHandle, std::uint32_t code, void* buffer,
                                std::uint32_t size, std::uint32_t* returned);

// Registers the 40 rows of chipTable() in order; results ignored.
void RegisterChipTable();

// Callbacks the tool hands to the library.
std::int32_t acceptEveryPort(const char* description, std::uint32_t a, std::uint32_t b,
                             std::uint32_t c, std::uint32_t d, std::uint32_t e);
void ignoreDeviceInfo(const char* text, std::uint32_t length, std::uint16_t packetSize,
                      std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t flag);
void forwardDebugText(const char* first, const char* second);

// Forgets the loaded library and every looked-up function and takes the
// library from path on the next call. Tests only.
void resetBinding(const QString& libraryPath);

}  // namespace usbport
