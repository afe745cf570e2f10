// The view's keys: the key-map lookup that turns special keys into byte sequences, the Enter
// key's sequence from the newline settings, the view keys that browse the history, and the
// view flags.
#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/terminal_requests.h"

namespace {

// Turns virtual keys into the bytes to send, and handles the keys that move the view instead.
// GetKeySequence picks a key-map entry from the key, the modifiers and the terminal modes, while
// SetKeySequence and UpdateEnterKey write to that same map. OnViewKey returns true when the view
// has used a key up, and its choices depend on the browse flags that SetViewFlags changes.
// Scrolling keys become scroll messages, and other keys release held output.
bool KeyIsDown(int virtualKey) {
    // The high bit, which is the sign of the result, means the key is down. The state is the one
    // that belongs to the input message being handled, not the keyboard at this instant.
    return GetKeyState(virtualKey) < 0;
}

// The key-map key of a keypad key (keypad Enter excepted), or -1.
int32_t KeypadKey(UINT virtualKey) {
    // Both sets of digit constants have to run consecutively: VK_NUMPAD7 becomes KEYMAP_NUMPAD_0 +
    // 7.
    if (virtualKey >= UINT(VK_NUMPAD0) && virtualKey <= UINT(VK_NUMPAD9))
        return KEYMAP_NUMPAD_0 + int32_t(virtualKey - VK_NUMPAD0);
    switch (virtualKey) {
        case VK_NUMLOCK:
            return KEYMAP_NUMPAD_NUMLOCK;
        case VK_DIVIDE:
            return KEYMAP_NUMPAD_SLASH;
        case VK_MULTIPLY:
            return KEYMAP_NUMPAD_MULT;
        case VK_SUBTRACT:
            return KEYMAP_NUMPAD_MINUS;
        case VK_ADD:
            return KEYMAP_NUMPAD_PLUS;
        case VK_DECIMAL:
            return KEYMAP_NUMPAD_DOT;
        default:
            return -1;
    }
}

// The key-map key of an editing or cursor key, or -1.
int32_t EditingKey(UINT virtualKey) {
    switch (virtualKey) {
        case VK_INSERT:
            return KEYMAP_INSERT;
        case VK_DELETE:
            return KEYMAP_DELETE;
        case VK_HOME:
            return KEYMAP_HOME;
        case VK_END:
            return KEYMAP_END;
        case VK_PRIOR:
            return KEYMAP_PAGE_UP;
        case VK_NEXT:
            return KEYMAP_PAGE_DOWN;
        case VK_UP:
            return KEYMAP_ARROW_UP;
        case VK_DOWN:
            return KEYMAP_ARROW_DOWN;
        case VK_LEFT:
            return KEYMAP_ARROW_LEFT;
        case VK_RIGHT:
            return KEYMAP_ARROW_RIGHT;
        default:
            return -1;
    }
}

}  // namespace

// Returns the entry's own bytes, not a copy. A length of -1 with a null pointer means the map has
// no entry for the key, while length 0 with an empty string means the key is taken but sends
// nothing.
const char* IDvScreenData_TextTerm::GetKeySequence(UINT virtualKey, bool extendedKey, int* length) {
    const bool shift = KeyIsDown(VK_SHIFT);
    const bool control = KeyIsDown(VK_CONTROL);
    const bool emulation = (keyMap.flags & IDvKeyMap::kKeypadEmulation) != 0;
    int32_t key = -1;
    bool alternative = false;
    if (virtualKey >= UINT(VK_F1) && virtualKey <= UINT(VK_F12)) {
        // Shift+F5 gives KEYMAP_F1 + 4 in its alternative form.
        key = KEYMAP_F1 + int32_t(virtualKey - VK_F1);
        alternative = shift;
    } else if (virtualKey == UINT(VK_RETURN)) {
        // The extended flag tells the keypad's Enter from the main one. Without keypad emulation
        // and application mode, both use the main Enter entry.
        if (emulation && extendedKey && (mode & MODE_KEYPAD_APP) != 0) {
            key = KEYMAP_NUMPAD_ENTER;
            alternative = true;
        } else {
            key = KEYMAP_ENTER;
            alternative = control;
        }
    } else if (virtualKey == UINT(VK_BACK)) {
        key = KEYMAP_BACKSPACE;
        alternative = control;
    } else if (int32_t editing = EditingKey(virtualKey); editing >= 0) {
        // With Shift or Control the key stays -1 and the caller gets no sequence. OnViewKey uses
        // Shift with most of these keys to browse.
        if (!shift && !control) {
            key = editing;
            // This relies on the order of the key-map constants: the four arrows must not come
            // before KEYMAP_ARROW_UP, and the other editing keys must. Only the arrows follow the
            // cursor key mode.
            alternative = editing >= KEYMAP_ARROW_UP && (mode & MODE_CURSOR_APP) != 0;
        }
    } else if (int32_t keypad = KeypadKey(virtualKey); keypad >= 0 && emulation) {
        key = keypad;
        alternative = (mode & MODE_KEYPAD_APP) != 0;
    }
    const IDvKeySequence* sequence = key >= 0 ? keyMap.Get(key, alternative ? TRUE : FALSE) : nullptr;
    if (sequence == nullptr) {
        *length = -1;
        return nullptr;
    }
    // An empty entry is still an entry: the window takes the key and sends nothing.
    *length = sequence->length;
    return sequence->length > 0 ? reinterpret_cast<const char*>(sequence->bytes) : "";
}

// A plain Enter sequence set here lasts only until UpdateEnterKey next writes that entry.
void IDvScreenData_TextTerm::SetKeySequence(int keyIndex, bool alternative, const char* bytes, int length) {
    keyMap.SetKey(keyIndex, alternative ? TRUE : FALSE, reinterpret_cast<const BYTE*>(bytes), length);
}

// Chooses what plain Enter sends: first the local CR and LF setting, then the Enter of a loaded
// key map, then the terminal's newline mode. It works from the values at the time of the call, so
// a change to one of them takes effect with the next call. The Control+Enter entry is left alone.
void IDvScreenData_TextTerm::UpdateEnterKey() {
    // Enter sends CR, LF or CR LF. A NUL between CR and LF (the RFC 854 form of a bare CR) has
    // no place in what a key sends: hosts would receive it as a character.
    static const BYTE kCrLf[] = {0x0D, 0x0A};
    mode &= uint16_t(~MODE_ENTER_FIXED);
    // If the local setting is on but names neither CR nor LF, the newline mode decides, and the
    // key map branch is not tried.
    if ((newlineMode & NEWLINE_LOCAL_SET) != 0) {
        const bool cr = (newlineMode & NEWLINE_LOCAL_CR) != 0;
        const bool lf = (newlineMode & NEWLINE_LOCAL_LF) != 0;
        if (cr || lf) {
            // LF alone starts at the second byte with length 1; CR starts at the first, with
            // length 1 or, together with LF, 2.
            const BYTE* start = cr ? kCrLf : kCrLf + 1;
            int32_t n = (cr ? 1 : 0) + (lf ? 1 : 0);
            keyMap.SetKey(KEYMAP_ENTER, FALSE, start, n);
            mode |= MODE_ENTER_FIXED;
        }
    } else if ((newlineMode & NEWLINE_LOCAL_FILE) != 0 && (keyMap.flags & IDvKeyMap::kFileLoaded) != 0) {
        // The key map's own Enter stays.
        mode |= MODE_ENTER_FIXED;
    }
    if ((mode & MODE_ENTER_FIXED) == 0)
        keyMap.SetKey(KEYMAP_ENTER, FALSE, kCrLf, (mode & MODE_NEWLINE) != 0 ? 2 : 1);
}

bool IDvScreenData_TextTerm::OnViewKey(UINT virtualKey, bool isConnected) {
    const bool viewMode = (viewFlags & VIEW_BROWSE_MODE) != 0;
    const bool paging = viewMode && (viewFlags & VIEW_ARROWS_PAGE) != 0;
    // Offline, in browse mode or with Shift down, keys move the view. Otherwise only Backspace and
    // Escape can be used up here, further below.
    if (!isConnected || viewMode || KeyIsDown(VK_SHIFT)) {
        // 0xFFFF marks a direction as not chosen. Zero would not do, because SB_LINEUP and
        // SB_LINELEFT are 0.
        WORD vertical = 0xFFFF;
        WORD horizontal = 0xFFFF;
        switch (virtualKey) {
            case VK_BACK:
                // Backspace scrolls to the bottom only when offline in browse mode; in the other
                // cases it counts as an ordinary key.
                if (isConnected || !viewMode) {
                    HoldOutput(false, false);
                    return false;
                }
                vertical = SB_BOTTOM;  // as Escape
                break;
            case VK_ESCAPE:
            case VK_SPACE:
            case VK_END:
                vertical = SB_BOTTOM;
                break;
            case VK_RETURN:
                if (!viewMode) {
                    HoldOutput(false, false);
                    return false;
                }
                // In browse mode Enter switches the arrow keys between steps of a line and of a
                // page, and the beep confirms the switch.
                viewFlags ^= VIEW_ARROWS_PAGE;
                MessageBeep(MB_ICONEXCLAMATION);
                return true;
            case VK_PRIOR:
                vertical = SB_PAGEUP;
                break;
            case VK_NEXT:
                vertical = SB_PAGEDOWN;
                break;
            case VK_HOME:
                vertical = SB_TOP;
                break;
            case VK_LEFT:
                horizontal = paging ? SB_PAGELEFT : SB_LINELEFT;
                break;
            case VK_RIGHT:
                horizontal = paging ? SB_PAGERIGHT : SB_LINERIGHT;
                break;
            case VK_UP:
                vertical = paging ? SB_PAGEUP : SB_LINEUP;
                break;
            case VK_DOWN:
                vertical = paging ? SB_PAGEDOWN : SB_LINEDOWN;
                break;
            default:
                HoldOutput(false, false);
                return false;
        }
        UINT message = vertical != 0xFFFF ? WM_VSCROLL : WM_HSCROLL;
        WPARAM code = vertical != 0xFFFF ? vertical : horizontal;
        if (window != nullptr) {
            // The message is sent, not posted, so the scroll has been dealt with before this
            // returns. Without a window the handler is called directly.
            SendMessageW(window, message, code, 0);
        } else {
            OnWindowMessage(message, code, 0);
        }
        return true;
    }
    if (virtualKey == UINT(VK_BACK) || virtualKey == UINT(VK_ESCAPE)) {
        EnterLock();
        bool scrolled = FollowCursor();
        LeaveCriticalSection(&lock);
        // The output is released even if the view has already scrolled. The key is used up if
        // either had an effect, so with the view at the cursor and nothing held it is reported as
        // unused.
        bool released = outputHold != nullptr && HoldOutput(false, false);
        return scrolled || released;
    }
    HoldOutput(false, false);
    return false;
}

// Sets or clears the bits in the mask. Only the browse mode bit has further effects: entering
// holds the output, and leaving redraws and releases it.
void IDvScreenData_TextTerm::SetViewFlags(uint8_t mask, bool on) {
    if (on) {
        viewFlags |= mask;
    } else {
        viewFlags &= uint8_t(~mask);
    }
    if ((mask & VIEW_BROWSE_MODE) == 0) return;
    // The new flag bits are already stored when the window handles this request.
    if (window != nullptr) SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_HIDE_CURSOR, 0);
    if (on) {
        // Browsing starts with arrows that move by a line, whatever was chosen last time.
        // VIEW_NO_SIZE_CHANGES goes on and off together with browse mode.
        viewFlags = uint8_t((viewFlags & ~VIEW_ARROWS_PAGE) | VIEW_NO_SIZE_CHANGES);
        HoldOutput(true, false);
    } else {
        viewFlags &= uint8_t(~VIEW_NO_SIZE_CHANGES);
        if (window != nullptr) SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_REDRAW, 0);
        HoldOutput(false, false);
    }
}
