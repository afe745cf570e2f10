/*
 * Finds the virtual key for a desktop key in two stages: first by the character in the keycode,
 * then by the physical position in the scancode. Contiguous runs such as letters and digits are
 * computed, and the rest is looked up in two constant tables scanned from the front. Nothing is
 * stored between calls.
 */
#include "platform/display/sdl_key_map.h"

#include <SDL2/SDL.h>

#include "platform/user.h"

namespace platform::display {
namespace {

// `desktop` is a keycode in kCharacterKeys but a scancode in kPositionKeys. The two numberings
// overlap: 59 is ';' as a keycode and F2 as a scancode, so an entry in the wrong table would match
// another key.
struct KeyPair {
    int desktop;
    int virtualKey;
};

// ASCII characters of the desktop layout that are not letters or digits.
constexpr KeyPair kCharacterKeys[] = {
    {'-', VK_OEM_MINUS}, {'=', VK_OEM_PLUS},   {'[', VK_OEM_4},  {']', VK_OEM_6},
    {'\\', VK_OEM_5},    {';', VK_OEM_1},      {'\'', VK_OEM_7}, {'`', VK_OEM_3},
    {',', VK_OEM_COMMA}, {'.', VK_OEM_PERIOD}, {'/', VK_OEM_2},
};

// Keys by position: those without a character, and the US positions of the character keys
// for layouts whose keys print no ASCII character.
constexpr KeyPair kPositionKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},
};

int ByPosition(int scancode) {
    // The arithmetic relies on SDL numbering A to Z without gaps and on letter virtual keys being
    // the capital ASCII codes: SDL_SCANCODE_C is A plus 2, giving 'C'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    // SDL numbers the digit row 1 to 9, then 0.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0) return '0';
    // Stops at F12 because SDL's F13 does not follow it directly; higher function keys end up as
    // 0.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return VK_F1 + (scancode - SDL_SCANCODE_F1);
    // Keypad 5 is KP_1 plus 4, giving VK_NUMPAD0 + 5. SDL places keypad 0 after 9, so it has its
    // own entry in kPositionKeys.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return VK_NUMPAD0 + 1 + (scancode - SDL_SCANCODE_KP_1);
    }
    for (const KeyPair& pair : kPositionKeys) {
        if (pair.desktop == scancode) return pair.virtualKey;
    }
    return 0;
}

}  // namespace

int VirtualKeyForDesktopKey(int32_t keycode, int scancode) {
    // SDL reports letter keycodes in lower case whether or not Shift is held, while virtual keys
    // use the capitals.
    if (keycode >= 'a' && keycode <= 'z') return 'A' + (keycode - 'a');
    if (keycode >= '0' && keycode <= '9') return keycode;  // the keypad's digits have keycodes of their own
    // The character wins over the position: the German '-' key sits where a US keyboard has '/',
    // yet gives VK_OEM_MINUS.
    for (const KeyPair& pair : kCharacterKeys) {
        if (pair.desktop == keycode) return pair.virtualKey;
    }
    // Reached by keys without a character, such as the arrows, and by characters outside ASCII: a
    // German ü key becomes VK_OEM_4, the US '[' position.
    return ByPosition(scancode);
}

}  // namespace platform::display
