// The global options of the terminal program: the data home, the session defaults and the
// session block that screens, link-option builders and transfers read while a session runs.
#pragma once

#include <cstdint>
#include <memory>

#include "app/settings/session_defaults.h"
#include "common/strings.h"
#include "tools/buttons/hardware_button_map.h"

// IDvSessionBlock::optionFlags, from general.mobile.inx MiscOptions.
constexpr uint16_t OPTION_FULL_SCREEN_WHEN_SESSION_STARTS = 0x01;
constexpr uint16_t OPTION_CONFIRM_DISCONNECT_WHEN_EXIT = 0x02;
constexpr uint16_t OPTION_EXIT_WHEN_DISCONNECTED = 0x04;
constexpr uint16_t OPTION_NO_POWERSAVE_WHILE_CONNECTED = 0x10;
constexpr uint16_t OPTION_USE_INTERNET_CONN_MANAGER = 0x20;
constexpr uint16_t OPTION_MINIMIZE_APP_WHEN_CLOSED = 0x40;
constexpr uint16_t OPTION_USE_SLIDING_KEYBAR = 0x80;

struct IDvOptions {
    IDvWideString homePath;  // the data home, after ValidateHomeFolder
    // Its session block (defaults.block) carries click mode, sounds, slow paste, agent and
    // option flags.
    IDvSessionDefaults defaults;
    // HWAppKeys of general.mobile.inx; null when no button has an action.
    std::unique_ptr<IDvHardwareButtonMap> hardwareButtons;

    IDvOptions() = default;
    IDvOptions(const IDvOptions&) = delete;
    IDvOptions& operator=(const IDvOptions&) = delete;
};

// Reads session.defaults.inx (with the engine choice and the proxy) and general.mobile.inx of
// the options folder into the options. Missing files and elements give the defaults. apply is
// true only while no session has a link: the engine slots are then replaced.
void LoadOptions(IDvOptions& options, HWND owner, bool apply);
