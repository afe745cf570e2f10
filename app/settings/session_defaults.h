// The session defaults (session.defaults.inx): what a session uses where its token says
// nothing, and everything of a session started without a token. Also the readers of the Screen
// and Terminal elements, which tokens and the defaults file share.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "net/proxy_settings.h"
#include "ssh/options/ssh_options.h"
#include "terminal/screen/screen_settings.h"

struct IDvXmlNode;

struct IDvSessionDefaults {
    IDvSSH::OPT_BASE sshBase;
    int32_t sshPort = 22;
    IDvWideString x11DisplayLocation;
    IDvWideString remoteCopyCommand;
    int32_t telnetPort = 23;
    int32_t tcpDirectPort = 0;
    int32_t breakSignalLength = 500;
    IDvWideString modemDevice;
    IDvProxySettings* proxy = nullptr;  // owned; null: a direct connection
    IDvTerminalSettings terminal;
    IDvWideString answerback;
    IDvScreenSettings screen;
    IDvSessionBlock block;  // the options' session block; its sound names are read here

    IDvSessionDefaults() = default;
    IDvSessionDefaults(const IDvSessionDefaults&) = delete;
    IDvSessionDefaults& operator=(const IDvSessionDefaults&) = delete;
    ~IDvSessionDefaults() { Clear(); }

    // Reads the defaults from the root element of session.defaults.inx; the bell sound name
    // goes into the block's bellSound.
    void Load(IDvXmlNode* root);
    // Frees the screen's names, the proxy record and the block's click mode.
    void Clear();
};

// Screen: with a Font child, or without defaults, the font and colours from Font (a missing
// Font reads as an empty one); otherwise the defaults' font and background. The virtual size
// and the scroll-back come from the defaults when given, else from S/Common.
void LoadScreenSettings(IDvXmlNode* screenElement, IDvScreenSettings& out, const IDvScreenSettings* defaults);
// Terminal: KeyMap, ColorMap, and InitialState's newline settings, autowrap and local echo.
void LoadTerminalSettings(IDvXmlNode* terminalElement, IDvTerminalSettings& out);
// Copies what a session takes from another screen's settings: font, background colour, value
// and name.
void CopyScreenFontAndBackground(const IDvScreenSettings& from, IDvScreenSettings& to);
