#include "platform/display/sdl_desktop_keys.h"

#include <strings.h>
#include "platform/display/sdl_library.h"

#include <cstdio>

#include "platform/errors.h"
#include "platform/registry.h"

namespace platform::display {
namespace {

// A key text longer than this is no key name SDL knows.
constexpr DWORD kMaxKeyTextUnits = 64;

struct ModifierName {
    const char* name;
    unsigned bit;
};
constexpr ModifierName kModifierNames[] = {
    {"ctrl", kDesktopCtrl}, {"alt", kDesktopAlt}, {"shift", kDesktopShift}};

// The registry value as ASCII text: false when it is missing or not text; a value with other
// characters reads as a name no key has.
bool ReadKeyText(HKEY key, const WCHAR* name, std::string* text) {
    WCHAR units[kMaxKeyTextUnits + 1] = {};
    DWORD type = 0;
    DWORD size = sizeof(units) - sizeof(WCHAR);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(units), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    text->clear();
    for (DWORD i = 0; i < size / sizeof(WCHAR) && units[i]; ++i) {
        text->push_back(units[i] < 0x80 ? char(units[i]) : '?');
    }
    return true;
}

std::string Narrow(const WCHAR* name) {
    std::string text;
    for (; *name; ++name) text.push_back(char(*name));
    return text;
}

}  // namespace

bool ParseDesktopKey(const std::string& text, DesktopKey* key) {
    DesktopKey parsed;
    size_t start = 0;
    // A '+' that ends the text is the plus key itself ("Ctrl++").
    for (size_t plus = text.find('+'); plus != std::string::npos && plus + 1 < text.size();
         plus = text.find('+', start)) {
        const std::string word = text.substr(start, plus - start);
        unsigned bit = 0;
        for (const ModifierName& modifier : kModifierNames) {
            if (strcasecmp(word.c_str(), modifier.name) == 0) bit = modifier.bit;
        }
        if (!bit) return false;
        parsed.modifiers |= bit;
        start = plus + 1;
    }
    parsed.keycode = Sdl().GetKeyFromName(text.c_str() + start);
    if (parsed.keycode == SDLK_UNKNOWN) return false;
    *key = parsed;
    return true;
}

unsigned DesktopModifiers(uint16_t sdlModifiers) {
    unsigned modifiers = 0;
    if (sdlModifiers & KMOD_CTRL) modifiers |= kDesktopCtrl;
    if (sdlModifiers & KMOD_ALT) modifiers |= kDesktopAlt;
    if (sdlModifiers & KMOD_SHIFT) modifiers |= kDesktopShift;
    return modifiers;
}

DesktopKeyTable DesktopKeyTable::Load() {
    DesktopKeyTable table;
    HKEY key = nullptr;
    std::u16string path = kDeviceConfigKey;
    path += u"\\";
    path += kDesktopKeysSubkey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
    for (const DesktopButtonInfo& button : kDesktopButtons) {
        std::string text = button.defaultKey;
        if (key && ReadKeyText(key, button.name, &text) && text.empty()) continue;
        DesktopKey parsed;
        if (!ParseDesktopKey(text, &parsed)) {
            std::fprintf(stderr, "desktop key %s: \"%s\" is no key, using %s\n", Narrow(button.name).c_str(),
                         text.c_str(), button.defaultKey);
            ParseDesktopKey(button.defaultKey, &parsed);
        }
        table.bindings_.push_back(Binding{parsed, &button});
    }
    if (key) RegCloseKey(key);
    return table;
}

const DesktopButtonInfo* DesktopKeyTable::Find(int32_t keycode, unsigned modifiers) const {
    for (const Binding& binding : bindings_) {
        if (binding.key.keycode == keycode && binding.key.modifiers == modifiers) return binding.button;
    }
    return nullptr;
}

}  // namespace platform::display
