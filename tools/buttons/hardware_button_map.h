// The hardware-button map: which action each application button performs while a session is
// connected, read from the HWAppKeys element of the global options.
#pragma once

#include <cstdint>

struct IDvXmlNode;

struct IDvHardwareButtonMap {
    uint8_t keyCode = 0;  // 0xC1 and up
    int32_t action = 0;
    IDvHardwareButtonMap* next = nullptr;

    IDvHardwareButtonMap() = default;
    IDvHardwareButtonMap(const IDvHardwareButtonMap&) = delete;
    IDvHardwareButtonMap& operator=(const IDvHardwareButtonMap&) = delete;
    // Frees the entries after this one.
    ~IDvHardwareButtonMap();

    // The first entry of the key, or null.
    const IDvHardwareButtonMap* Find(uint8_t key) const;
};

// One entry per device button whose attribute ("0x%02X" with its key code) names a valid
// action, in ascending key-code order; null without the element, without buttons (or more than
// 62) or without a valid action. The caller owns the list.
IDvHardwareButtonMap* LoadHardwareButtonMap(IDvXmlNode* hwAppKeys);
