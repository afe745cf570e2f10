// Key state and the US keyboard layout: TranslateMessage, GetKeyState, MapVirtualKeyW.
#include <array>
#include <atomic>

#include "platform/user/keyboard.h"

namespace platform::user {
namespace {

// Keeps two records of which keys are down and turns keys into characters. g_deviceKeys follows
// input as it arrives and answers GetAsyncKeyState; each queue's keyState is updated by
// NoteKeyMessage as messages are taken, and answers GetKeyState. TranslateMessage relies on the
// second, so earlier modifier messages must have passed through NoteKeyMessage by then. One table,
// kKeys, serves scan codes in both directions and characters, by first match in table order.
struct KeyEntry {
    BYTE virtualKey;
    BYTE scanCode;  // set 1
    // 0 means the key types no character, and CharacterForKey then gives none under any modifier.
    char16_t normal;
    char16_t shifted;
};

// The US layout. Letters are listed lower case; Shift and Caps Lock give the capitals.
constexpr KeyEntry kKeys[] = {
    {VK_ESCAPE, 0x01, 27, 27},
    {'1', 0x02, '1', '!'},
    {'2', 0x03, '2', '@'},
    {'3', 0x04, '3', '#'},
    {'4', 0x05, '4', '$'},
    {'5', 0x06, '5', '%'},
    {'6', 0x07, '6', '^'},
    {'7', 0x08, '7', '&'},
    {'8', 0x09, '8', '*'},
    {'9', 0x0A, '9', '('},
    {'0', 0x0B, '0', ')'},
    {VK_OEM_MINUS, 0x0C, '-', '_'},
    {VK_OEM_PLUS, 0x0D, '=', '+'},
    {VK_BACK, 0x0E, 8, 8},
    {VK_TAB, 0x0F, 9, 9},
    {'Q', 0x10, 'q', 'Q'},
    {'W', 0x11, 'w', 'W'},
    {'E', 0x12, 'e', 'E'},
    {'R', 0x13, 'r', 'R'},
    {'T', 0x14, 't', 'T'},
    {'Y', 0x15, 'y', 'Y'},
    {'U', 0x16, 'u', 'U'},
    {'I', 0x17, 'i', 'I'},
    {'O', 0x18, 'o', 'O'},
    {'P', 0x19, 'p', 'P'},
    {VK_OEM_4, 0x1A, '[', '{'},
    {VK_OEM_6, 0x1B, ']', '}'},
    {VK_RETURN, 0x1C, 13, 13},
    {VK_CONTROL, 0x1D, 0, 0},
    {'A', 0x1E, 'a', 'A'},
    {'S', 0x1F, 's', 'S'},
    {'D', 0x20, 'd', 'D'},
    {'F', 0x21, 'f', 'F'},
    {'G', 0x22, 'g', 'G'},
    {'H', 0x23, 'h', 'H'},
    {'J', 0x24, 'j', 'J'},
    {'K', 0x25, 'k', 'K'},
    {'L', 0x26, 'l', 'L'},
    {VK_OEM_1, 0x27, ';', ':'},
    {VK_OEM_7, 0x28, '\'', '"'},
    {VK_OEM_3, 0x29, '`', '~'},
    {VK_SHIFT, 0x2A, 0, 0},
    {VK_OEM_5, 0x2B, '\\', '|'},
    {'Z', 0x2C, 'z', 'Z'},
    {'X', 0x2D, 'x', 'X'},
    {'C', 0x2E, 'c', 'C'},
    {'V', 0x2F, 'v', 'V'},
    {'B', 0x30, 'b', 'B'},
    {'N', 0x31, 'n', 'N'},
    {'M', 0x32, 'm', 'M'},
    {VK_OEM_COMMA, 0x33, ',', '<'},
    {VK_OEM_PERIOD, 0x34, '.', '>'},
    {VK_OEM_2, 0x35, '/', '?'},
    {VK_RSHIFT, 0x36, 0, 0},
    {VK_MULTIPLY, 0x37, '*', '*'},
    {VK_MENU, 0x38, 0, 0},
    {VK_SPACE, 0x39, ' ', ' '},
    {VK_CAPITAL, 0x3A, 0, 0},
    {VK_F1, 0x3B, 0, 0},
    {VK_F2, 0x3C, 0, 0},
    {VK_F3, 0x3D, 0, 0},
    {VK_F4, 0x3E, 0, 0},
    {VK_F5, 0x3F, 0, 0},
    {VK_F6, 0x40, 0, 0},
    {VK_F7, 0x41, 0, 0},
    {VK_F8, 0x42, 0, 0},
    {VK_F9, 0x43, 0, 0},
    {VK_F10, 0x44, 0, 0},
    {VK_NUMLOCK, 0x45, 0, 0},
    {VK_SCROLL, 0x46, 0, 0},
    {VK_NUMPAD0 + 7, 0x47, '7', '7'},
    {VK_NUMPAD0 + 8, 0x48, '8', '8'},
    {VK_NUMPAD0 + 9, 0x49, '9', '9'},
    {VK_SUBTRACT, 0x4A, '-', '-'},
    {VK_NUMPAD0 + 4, 0x4B, '4', '4'},
    {VK_NUMPAD0 + 5, 0x4C, '5', '5'},
    {VK_NUMPAD0 + 6, 0x4D, '6', '6'},
    {VK_ADD, 0x4E, '+', '+'},
    {VK_NUMPAD0 + 1, 0x4F, '1', '1'},
    {VK_NUMPAD0 + 2, 0x50, '2', '2'},
    {VK_NUMPAD0 + 3, 0x51, '3', '3'},
    {VK_NUMPAD0, 0x52, '0', '0'},
    {VK_DECIMAL, 0x53, '.', '.'},
    {VK_F11, 0x57, 0, 0},
    {VK_F12, 0x58, 0, 0},
    {VK_DIVIDE, 0x35, '/', '/'},
    {VK_HOME, 0x47, 0, 0},
    {VK_UP, 0x48, 0, 0},
    {VK_PRIOR, 0x49, 0, 0},
    {VK_LEFT, 0x4B, 0, 0},
    {VK_RIGHT, 0x4D, 0, 0},
    {VK_END, 0x4F, 0, 0},
    {VK_DOWN, 0x50, 0, 0},
    {VK_NEXT, 0x51, 0, 0},
    {VK_INSERT, 0x52, 0, 0},
    {VK_DELETE, 0x53, 0, 0},
    {VK_CANCEL, 0x46, 3, 3},
};

const KeyEntry* Lookup(int virtualKey) {
    for (const KeyEntry& entry : kKeys) {
        if (entry.virtualKey == virtualKey) return &entry;
    }
    return nullptr;
}

// The device's own key state (GetAsyncKeyState), written by the input side.
std::array<std::atomic<bool>, 256> g_deviceKeys{};

constexpr BYTE kDown = 0x80;
constexpr BYTE kToggled = 0x01;

// The toggle bit flips only on a change from up to down, so auto-repeat leaves it alone. Caps Lock
// from 0x00: press 0x81, release 0x01, press again 0x80, release 0x00.
void SetKey(BYTE* state, int key, bool down) {
    if (down && !(state[key] & kDown)) state[key] ^= kToggled;
    state[key] = BYTE(down ? state[key] | kDown : state[key] & ~kDown);
}

}  // namespace

void NoteKeyMessage(MessageQueue& queue, const MSG& message) {
    BYTE* state = queue.keyState;
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
            const int key = int(message.wParam & 0xFF);
            SetKey(state, key, down);
            // A plain modifier code is recorded as the left-hand key too, so a query for either
            // finds it down.
            if (key == VK_SHIFT) SetKey(state, VK_LSHIFT, down);
            if (key == VK_CONTROL) SetKey(state, VK_LCONTROL, down);
            if (key == VK_MENU) SetKey(state, VK_LMENU, down);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            SetKey(state, VK_LBUTTON, message.message == WM_LBUTTONDOWN);
            break;
        default:
            break;
    }
}

void NoteDeviceKey(int virtualKey, bool down) {
    // The mask keeps any code inside the 256 entries; the atomics let other threads read without a
    // lock.
    g_deviceKeys[size_t(virtualKey & 0xFF)] = down;
}

bool DeviceKeyDown(int virtualKey) {
    return g_deviceKeys[size_t(virtualKey & 0xFF)];
}

// Control is decided first and ignores Caps Lock. Keys missing from the table or listed with no
// character give 0, which TranslateMessage takes as none.
WCHAR CharacterForKey(int virtualKey, bool shift, bool control, bool capsLock) {
    const KeyEntry* entry = Lookup(virtualKey);
    if (!entry || !entry->normal) return 0;
    const bool letter = virtualKey >= 'A' && virtualKey <= 'Z';
    if (control) {
        // The control characters of the US layout; other keys give none with Ctrl.
        if (letter) return WCHAR(virtualKey - 'A' + 1);
        switch (virtualKey) {
            case VK_OEM_4:
                return 0x1B;
            case VK_OEM_5:
                return 0x1C;
            case VK_OEM_6:
                return 0x1D;
            case '6':
                // Only the shifted form, Ctrl+^, gives a control character; the minus key below
                // works the same way.
                return shift ? 0x1E : 0;
            case VK_OEM_MINUS:
                return shift ? 0x1F : 0;
            case VK_SPACE:
                return ' ';
            case VK_BACK:
                return 0x7F;
            case VK_RETURN:
                return 0x0A;
            case VK_CANCEL:
                return 3;
            default:
                return 0;
        }
    }
    bool upper = shift;
    // Caps Lock reverses Shift for letters alone: with it on, A gives 'A', Shift+A gives 'a', and
    // 1 stays '1'.
    if (letter && capsLock) upper = !upper;
    return upper ? entry->shifted : entry->normal;
}

// Keys sharing a code are not told apart here: VK_UP and keypad 8 both give 0x48, and InjectKey
// adds the extended flag. An unlisted key gives 0.
UINT ScanCodeForKey(int virtualKey) {
    const KeyEntry* entry = Lookup(virtualKey);
    return entry ? entry->scanCode : 0;
}

// Reordering kKeys changes the answers: 0x35 gives VK_OEM_2 because that entry stands before
// VK_DIVIDE. 0 means no key.
int KeyForScanCode(UINT scanCode) {
    // The main block comes first in the table, so a code shared with the keypad names the
    // main key.
    for (const KeyEntry& entry : kKeys) {
        if (entry.scanCode == scanCode && scanCode) return entry.virtualKey;
    }
    return 0;
}

}  // namespace platform::user

// Returns TRUE for each of the four key messages, whether or not a character comes of it; other
// messages and null give FALSE. Only the down messages post anything.
BOOL TranslateMessage(const MSG* message) {
    if (!message) return FALSE;
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) {
        return message->message == WM_KEYUP || message->message == WM_SYSKEYUP;
    }
    const int key = int(message->wParam & 0xFF);
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool capsLock = GetKeyState(VK_CAPITAL) & 1;
    const bool system = message->message == WM_SYSKEYDOWN;
    // In a system key message Ctrl is ignored: with Caps Lock off, Ctrl+Alt+A posts WM_SYSCHAR
    // with 'a', while Ctrl+A posts WM_CHAR with 1.
    WCHAR character = platform::user::CharacterForKey(key, shift, control && !system, capsLock);
    // Ctrl+Shift+2 gives NUL, a character of its own.
    const bool nul = control && shift && key == '2';
    if (!character && !nul) return TRUE;
    // The character comes right after its key message, before anything posted later.
    platform::user::PostToQueue(
        platform::user::CurrentQueue(),
        MSG{message->hwnd, system ? WM_SYSCHAR : WM_CHAR, character, message->lParam, 0, {}}, true);
    return TRUE;
}

// The down bit moves to the sign and the toggle bit stays lowest, so a stored 0x81 becomes 0x8001:
// callers test < 0 for down and & 1 for toggled.
SHORT GetKeyState(int virtualKey) {
    BYTE value = platform::user::CurrentQueue()->keyState[virtualKey & 0xFF];
    return SHORT((value & 0x80 ? 0x8000 : 0) | (value & 1));
}

// Only the down bit is reported; the device record holds no toggle.
SHORT GetAsyncKeyState(int virtualKey) {
    return platform::user::DeviceKeyDown(virtualKey) ? SHORT(0x8000) : SHORT(0);
}

UINT MapVirtualKeyW(UINT code, UINT mapType) {
    switch (mapType) {
        case MAPVK_VK_TO_VSC:
            return platform::user::ScanCodeForKey(int(code));
        case MAPVK_VSC_TO_VK:
            return UINT(platform::user::KeyForScanCode(code));
        case MAPVK_VK_TO_CHAR: {
            WCHAR c = platform::user::CharacterForKey(int(code), false, false, false);
            // The table lists letters in lower case, but this mapping answers with capitals: 'A'
            // finds 'a' and returns 'A', while VK_OEM_1 returns ';' unchanged.
            if (c >= u'a' && c <= u'z') c = WCHAR(c - u'a' + u'A');
            return c;
        }
        default:
            return 0;
    }
}
