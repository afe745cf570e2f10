// Reading an in-memory dialog template: the header, the font and the items.
#pragma once

#include <string>
#include <vector>

#include "platform/user.h"

namespace platform::user {

// Templates are program memory, not outside input, but a damaged one must still not make the
// reader run away: no template of the programs comes near these.
constexpr size_t kMaxDialogTemplateBytes = 64 * 1024;
constexpr size_t kMaxDialogItems = 512;

struct DialogItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    std::u16string className;  // predefined classes by their names ("BUTTON", "EDIT"...)
    std::u16string text;
    WORD textOrdinal = 0;                // a resource id given in place of the text
    const BYTE* creationData = nullptr;  // the size word and what follows, or null
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string className;  // empty: the dialog class
    std::u16string title;
    bool hasFont = false;
    WORD pointSize = 0;
    std::u16string face;
    std::vector<DialogItemTemplate> items;
};

// False when the template ends early, is too large or has too many items.
bool ReadDialogTemplate(const BYTE* data, size_t size, DialogTemplate* out);

}  // namespace platform::user
