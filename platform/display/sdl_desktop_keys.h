// The desktop keys that stand for the device's own buttons in the SDL window: the two soft
// keys, the application hardware buttons and the screen rotation. Each has a default and can
// be changed in the registry: HKEY_LOCAL_MACHINE, the device configuration key's subkey
// "DesktopKeys", one REG_SZ value per button named as in kDesktopButtons, holding modifiers
// and an SDL key name ("Ctrl+F1", "Alt+Shift+Home"); an empty value leaves the button without
// a key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::display {

enum class DesktopButton { SoftKey, AppKey, Rotate, Done };

struct DesktopButtonInfo {
    const WCHAR* name;  // the registry value
    DesktopButton button;
    int argument;            // the soft key's index, the application key's virtual key
    const char* defaultKey;  // in the registry value's form
};

inline constexpr const WCHAR* kDesktopKeysSubkey = u"DesktopKeys";

inline constexpr DesktopButtonInfo kDesktopButtons[] = {
    {u"SoftKey1", DesktopButton::SoftKey, 0, "Ctrl+F1"},
    {u"SoftKey2", DesktopButton::SoftKey, 1, "Ctrl+F2"},
    {u"AppKey1", DesktopButton::AppKey, 0xC1, "Ctrl+F5"},
    {u"AppKey2", DesktopButton::AppKey, 0xC2, "Ctrl+F6"},
    {u"AppKey3", DesktopButton::AppKey, 0xC3, "Ctrl+F7"},
    {u"AppKey4", DesktopButton::AppKey, 0xC4, "Ctrl+F8"},
    {u"Rotate", DesktopButton::Rotate, 0, "Ctrl+F12"},
    // The title bar's OK (or close) button of the foreground window, the device's Back/OK key.
    {u"Done", DesktopButton::Done, 0, "Ctrl+F3"},
};

// Modifier bits of a desktop key; left and right keys count alike.
constexpr unsigned kDesktopCtrl = 1;
constexpr unsigned kDesktopAlt = 2;
constexpr unsigned kDesktopShift = 4;

struct DesktopKey {
    int32_t keycode = 0;  // SDL keycode
    unsigned modifiers = 0;
};

// Reads "Mod+Mod+Key" (modifiers Ctrl, Alt and Shift in any order and case, then an SDL key
// name); false for an unknown modifier or key.
bool ParseDesktopKey(const std::string& text, DesktopKey* key);
// The modifier bits of SDL's modifier state.
unsigned DesktopModifiers(uint16_t sdlModifiers);

class DesktopKeyTable {
  public:
    // The defaults, replaced by the registry's values; a value that does not read as a key is
    // reported on stderr and the default kept.
    static DesktopKeyTable Load();
    // The button bound to the key with exactly these modifiers, or null.
    const DesktopButtonInfo* Find(int32_t keycode, unsigned modifiers) const;

  private:
    struct Binding {
        DesktopKey key;
        const DesktopButtonInfo* button;
    };
    std::vector<Binding> bindings_;
};

}  // namespace platform::display
