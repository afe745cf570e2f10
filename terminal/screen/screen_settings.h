// The screen and terminal parts of the settings a session starts from: the screen part (font,
// colours, scroll-back), the terminal part (key map, colour map, newline handling, initial
// modes), and the block of global options that screens read while a session runs.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"

// Font kinds.
constexpr int32_t FONT_KIND_DEVICE = 0;   // a named font of the platform
constexpr int32_t FONT_KIND_BUILTIN = 1;  // one of the program's bitmap fonts

constexpr int32_t DEFAULT_CODE_PAGE = 1252;
// White on black: the colours of settings that name none.
constexpr COLORREF DEFAULT_TEXT_COLOR = 0xFFFFFF;
constexpr COLORREF DEFAULT_BACKGROUND_COLOR = 0x000000;
constexpr int32_t DEFAULT_BACKGROUND_VALUE = 7;
constexpr int32_t DEFAULT_TEXT_LINE_BUFFER_SIZE = 100;

// The part of the global options that screens, link-option builders and transfers read while a
// session runs. Owned by the options; everyone else holds a pointer.
struct IDvSessionBlock {
    int32_t* clickMode = nullptr;           // owned (heap int32); null: smart click off
    IDvWideString transferCompletionSound;  // full path of a .wav file, or empty
    int32_t slowPasteInterval = 0;
    uint32_t loadFlags = 0;   // set to 1 at every load of the options
    IDvWideString bellSound;  // full path of a .wav file, or empty
    uint8_t agentFlags = 0;   // AGENT_FLAG_*
    uint16_t optionFlags = 0;

    IDvSessionBlock() = default;
    IDvSessionBlock(const IDvSessionBlock&) = delete;
    IDvSessionBlock& operator=(const IDvSessionBlock&) = delete;
    ~IDvSessionBlock() { delete clickMode; }
};

constexpr uint8_t AGENT_FLAG_ENABLED = 0x01;
constexpr uint8_t AGENT_FLAG_FORWARDING = 0x02;

// The font part of the screen settings; the renderer keeps a copy of exactly this.
struct IDvScreenFont {
    int32_t fontKind = FONT_KIND_DEVICE;
    IDvWideString fontFace;   // FONT_KIND_DEVICE: the face name
    int32_t builtInFont = 0;  // FONT_KIND_BUILTIN: the font's index (0 or 1)
    int32_t fontSize = 0;     // points; for a built-in font the font's own size
    int32_t codePage = DEFAULT_CODE_PAGE;
    COLORREF textColor = DEFAULT_TEXT_COLOR;

    IDvScreenFont() = default;
    IDvScreenFont(const IDvScreenFont&) = delete;
    IDvScreenFont& operator=(const IDvScreenFont&) = delete;

    // The face name is copied for a device font only; a built-in font keeps its number.
    void CopyFontFrom(const IDvScreenFont& other) {
        fontKind = other.fontKind;
        fontSize = other.fontSize;
        codePage = other.codePage;
        textColor = other.textColor;
        if (other.fontKind == FONT_KIND_DEVICE) {
            fontFace.Reset(other.fontFace.Text());
            builtInFont = 0;
        } else {
            fontFace.Reset(nullptr);
            builtInFont = other.builtInFont;
        }
    }
};

struct IDvScreenSettings : IDvScreenFont {
    COLORREF backgroundColor = DEFAULT_BACKGROUND_COLOR;
    IDvWideString backgroundName;  // the name that goes with the background colour; may be empty
    int32_t backgroundValue = DEFAULT_BACKGROUND_VALUE;
    int32_t virtualWidth = 0;   // columns; 0: the window's width decides
    int32_t virtualHeight = 0;  // rows; 0: the window's height decides
    int32_t textLineBufferSize = DEFAULT_TEXT_LINE_BUFFER_SIZE;
    IDvSessionBlock* sessionBlock = nullptr;  // not owned
};

// IDvTerminalSettings::flags
constexpr uint8_t TERMINAL_LINE_AUTOWRAP = 0x01;
constexpr uint8_t TERMINAL_LOCAL_ECHO = 0x02;

struct IDvTerminalSettings {
    IDvWideString keyMap;       // a key-map name or full path; empty: the built-in keys
    IDvWideString colorMap;     // a colour-map name or full path; empty: the standard colours
    int32_t newlineLocal = 0;   // 1 CR, 2 CR LF, 3 LF; anything else: not set
    int32_t newlineRemote = 0;  // likewise, for what the host sends
    uint8_t flags = 0;          // TERMINAL_*
};
