// Typing in the terminal window: special keys send their key-map sequences, characters and
// input-method results go out in the session's code page, and any of them while a macro runs
// asks whether to stop it.
#include "platform/user.h"
#include "terminal/screen/macro_runner.h"
#include "terminal/screen/screen_processor.h"
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/terminal_window.h"
#include "terminal/session/terminal_window_state.h"

namespace {

using terminal_window::CurrentLink;
using terminal_window::LinkUp;
using terminal_window::MacroRuns;
using terminal_window::TransferAttached;
using terminal_window::TypingReachesLink;

// Bits of a key message's lParam.
constexpr LPARAM kKeyDataExtended = LPARAM(1) << 24;
constexpr LPARAM kKeyDataAltDown = LPARAM(1) << 29;

// The character that TranslateMessage makes of the key's message (the WM_CHAR that follows it),
// so that a key sent by its sequence does not also go out as that character. Ctrl turns Enter
// into LF and Backspace into DEL.
int32_t CharacterOfKey(UINT virtualKey) {
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (virtualKey) {
        case VK_BACK:
            return control ? 0x7F : 0x08;
        case VK_RETURN:
            return control ? 0x0A : 0x0D;
        default:
            return int32_t(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR));
    }
}

}  // namespace

bool OnKeyDown(IDvTerminalSession* session, UINT virtualKey, LPARAM keyData) {
    // Modifiers alone, and Alt combinations, are the host's (menus, accelerators).
    if (virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || (keyData & kKeyDataAltDown) != 0) return false;
    IDvScreenData* screen = session->screen;
    if (!screen) return false;
    const bool linkUp = LinkUp(*session);
    if (screen->OnViewKey(virtualKey, linkUp)) {
        // The view used the key; its character must not reach the host either.
        if (virtualKey == VK_BACK || virtualKey == VK_ESCAPE || virtualKey == VK_SPACE)
            session->suppressedChar = int32_t(virtualKey);
        return true;
    }
    if (!linkUp || session->connected != 1 || TransferAttached(*session)) return true;

    IDvLink* link = CurrentLink(*session);
    if (virtualKey == VK_CANCEL && link->SendBreak()) {
        session->suppressedChar = CharacterOfKey(virtualKey);
        return true;
    }
    int length = -1;
    const char* sequence = screen->GetKeySequence(virtualKey, (keyData & kKeyDataExtended) != 0, &length);
    if (length < 0) return false;  // no sequence: the character path sends the key
    session->suppressedChar = CharacterOfKey(virtualKey);
    if (MacroRuns(*session)) {
        ConfirmMacroAbort(session);
        return true;
    }
    if (length == 0) return true;  // an empty entry takes the key and sends nothing
    if ((virtualKey == VK_BACK || virtualKey == VK_RETURN) && session->processor && session->LocalEchoOn())
        session->processor->OnReceive(sequence, length);
    if ((link = CurrentLink(*session)) != nullptr)
        link->Send(reinterpret_cast<const BYTE*>(sequence), length);
    return true;
}

bool OnChar(IDvTerminalSession* session, WCHAR character) {
    if (session->suppressedChar != 0) {
        const int32_t suppressed = session->suppressedChar;
        session->suppressedChar = 0;
        if (int32_t(character) == suppressed) return true;
    }
    if (MacroRuns(*session)) {
        ConfirmMacroAbort(session);
        return true;
    }
    if (!TypingReachesLink(*session)) return true;
    if (session->sendText.AssignWide(&character, 1, UINT(session->codePage)) <= 0) return true;
    session->SendToLink(session->sendText.Text(), session->sendText.length);
    return true;
}

bool OnImeComposition(IDvTerminalSession* session, LPARAM flags) {
    if (!TypingReachesLink(*session)) return true;
    if (session->screen && session->screen->OnWindowMessage(WM_IME_COMPOSITION, 0, flags)) return true;
    if ((flags & LPARAM(GCS_RESULTSTR)) == 0) return false;
    HIMC context = ImmGetContext(session->window);
    if (!context) return false;
    const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
    const int32_t units = bytes > 0 ? int32_t(bytes / LONG(sizeof(WCHAR))) : 0;
    if (units > 0) {
        WCHAR* buffer = session->imeText.GetBuffer(units);
        LONG got =
            buffer ? ImmGetCompositionStringW(context, GCS_RESULTSTR, buffer, DWORD(units) * sizeof(WCHAR))
                   : 0;
        session->imeText.SetLength(buffer && got > 0 ? int32_t(got / LONG(sizeof(WCHAR))) : 0);
        session->sendText.AssignWide(session->imeText.Text(), session->imeText.length,
                                     UINT(session->codePage));
        if (MacroRuns(*session)) {
            ConfirmMacroAbort(session);
        } else if (session->sendText.length > 0) {
            session->SendToLink(session->sendText.Text(), session->sendText.length);
        }
    }
    ImmReleaseContext(session->window, context);
    return true;
}

bool ConfirmMacroAbort(IDvTerminalSession* session) {
    // The host asks the user and overwrites the preset answer: 1 for Yes, 0 for No.
    int32_t answer = 1;
    SendMessageW(session->window, WM_TERMINAL_REQUEST, TERMREQ_CONFIRM_MACRO_ABORT,
                 reinterpret_cast<LPARAM>(&answer));
    if (answer == 0) return false;
    // The runner ends by itself and posts TERMREQ_MACRO_FINISHED, which deletes it.
    if (session->macroRunner) session->macroRunner->RequestStop();
    return true;
}
