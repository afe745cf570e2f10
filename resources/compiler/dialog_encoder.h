// Dialog templates in the platform's in-memory layout (DLGTEMPLATE, then each
// DLGITEMTEMPLATE on a 4-byte boundary), little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

constexpr uint32_t kDialogSetFont = 0x40;  // DS_SETFONT: a point size and face follow the title

struct DialogControl {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    uint16_t classAtom = 0;  // a predefined class (0x80 "BUTTON" ...), or 0 for className
    std::u16string className;
    std::u16string text;
};

struct DialogTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string title;
    bool hasFont = false;  // DS_SETFONT is set exactly when a font is given
    uint16_t pointSize = 0;
    std::u16string face;
    std::vector<DialogControl> controls;
};

std::vector<uint8_t> EncodeDialog(const DialogTemplate& dialog);

}  // namespace rc
