// Dialog windows: creation from a template, the dialog class's default processing, modal
// runs and their ends.
#include "platform/user/dialog_window.h"

#include <map>
#include <mutex>

#include "platform/gdi.h"
#include "platform/user/dialog_modal.h"
#include "platform/user/dialog_template.h"
#include "platform/user/screen.h"

namespace platform::user {
namespace {

constexpr UINT EM_SETSEL_MESSAGE = 0x00B1;
constexpr const WCHAR* kButtonClass = u"BUTTON";
constexpr int kPointsPerInch = 72;
// The platform measures the average width over the letters of the alphabet.
constexpr const WCHAR* kAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// One record for each window built by CreateFromTemplate, kept from WM_NCCREATE to WM_NCDESTROY.
// Having a record is what makes a window count as a dialog in IsDialogWindow, so a window of the
// dialog class created without a template has none, and WithState then passes nullptr.
struct DialogState {
    bool modal = false;  // run by DialogBoxIndirectParamW
    // Set by EndDialog and not cleared again. The modal run polls it, and result is read only once
    // it is true.
    bool ended = false;
    INT_PTR result = 0;
    int defId = 0;  // 0: none set
    HFONT font = nullptr;
    // True while font is the one made from the template. It tells WM_NCDESTROY and WM_SETFONT
    // whether the font is theirs to delete.
    bool ownsFont = false;
    // May name a control that has since been destroyed, so RestoreFocus checks it before use.
    HWND savedFocus = nullptr;
};

std::mutex g_stateLock;
std::map<HWND, DialogState> g_states;  // g_stateLock
// Carries the prepared state from CreateFromTemplate to the WM_NCCREATE case, which runs inside
// CreateWindowExW on the same thread. It is null outside that call.
thread_local DialogState* t_creating = nullptr;

// a * b / c rounded to the nearest integer (c > 0), as the platform's MulDiv.
int MulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so that large coordinates do not overflow. Half the divisor
    // is added with the product's sign, so ties round away from zero: 3 * 6 / 4 gives (18 + 2) / 4
    // = 5, and -3 * 6 / 4 gives -5.
    const int64_t product = int64_t(a) * b;
    return int((product + (product >= 0 ? c / 2 : -(c / 2))) / c);
}

// Runs f under g_stateLock on the dialog's record, or on nullptr when there is none. The mutex is
// not recursive, so f must not send messages or call anything that comes back here, and the
// pointer must not be kept after f returns.
template <class F>
auto WithState(HWND dialog, F f) -> decltype(f(static_cast<DialogState*>(nullptr))) {
    std::lock_guard guard(g_stateLock);
    auto found = g_states.find(dialog);
    return f(found == g_states.end() ? nullptr : &found->second);
}

// For these messages the dialog procedure's own return value is the answer (a brush, or the focus
// choice of WM_INITDIALOG). For others a nonzero return means "handled" and the answer lies in
// DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message) {
    switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return true;
        default:
            return false;
    }
}

// Class names compare without case, folding ASCII letters only. A failed lookup gives a length of
// 0 and so does not match a real name.
bool IsClass(HWND window, const WCHAR* name) {
    WCHAR buffer[32];
    int n = GetClassNameW(window, buffer, 32);
    std::u16string have(buffer, size_t(n > 0 ? n : 0));
    std::u16string want(name);
    if (have.size() != want.size()) return false;
    for (size_t i = 0; i < have.size(); ++i) {
        auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
        if (fold(have[i]) != fold(want[i])) return false;
    }
    return true;
}

// A control that reports DLGC_HASSETSEL, such as an edit field, gets its whole text selected (0 to
// -1), so that typing replaces the old content.
void FocusControl(HWND control) {
    if (!control) return;
    SetFocus(control);
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(control, EM_SETSEL_MESSAGE, 0, -1);
}

// On activation the focus goes back into the dialog: it stays on a control that already has
// it, else returns to the one that had it at deactivation, else to the first tab stop.
void RestoreFocus(HWND dialog) {
    HWND current = GetFocus();
    if (current && IsChild(dialog, current)) return;
    // The handle is copied out so that the lock is free again before the window calls below. The
    // control may have been destroyed or moved to another parent since it was saved, hence the
    // three checks.
    HWND saved = WithState(dialog, [](DialogState* s) { return s ? s->savedFocus : nullptr; });
    if (!saved || !IsWindow(saved) || !IsChild(dialog, saved))
        saved = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (saved) FocusControl(saved);
}

LRESULT DefaultDialogProcessing(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            // Storing the record at this early message lets the font and default-id messages that
            // follow find it.
            if (t_creating) {
                std::lock_guard guard(g_stateLock);
                g_states[dialog] = *t_creating;
            }
            return DefWindowProcW(dialog, message, wParam, lParam);
        // DefDlgProcW lets this message through after an unhandled return even when IsWindow is
        // already false, because the record is erased here. From then on WithState passes nullptr,
        // which ends a modal run still waiting on the dialog.
        case WM_NCDESTROY: {
            DialogState state;
            {
                std::lock_guard guard(g_stateLock);
                auto found = g_states.find(dialog);
                if (found != g_states.end()) {
                    state = found->second;
                    g_states.erase(found);
                }
            }
            if (state.ownsFont) DeleteObject(state.font);
            return DefWindowProcW(dialog, message, wParam, lParam);
        }
        case WM_CLOSE:
            // Closing does not destroy the dialog. It becomes a click on Cancel, so the procedure
            // decides what happens; without a Cancel button the command still goes out, with a
            // null control handle.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return 0;
        case WM_ERASEBKGND: {
            // Asking through a message lets the dialog procedure choose the background brush. With
            // no brush the answer 0 says that nothing was erased.
            auto brush =
                reinterpret_cast<HBRUSH>(SendMessageW(dialog, WM_CTLCOLORDLG, wParam, LPARAM(dialog)));
            if (!brush) return 0;
            RECT client;
            GetClientRect(dialog, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            return 1;
        }
        case DM_GETDEFID:
            return MAKELONG(WORD(DialogDefaultId(dialog)), DC_HASDEFID);
        case DM_SETDEFID:
            WithState(dialog, [&](DialogState* s) {
                if (s) s->defId = int(wParam);
                return 0;
            });
            return TRUE;
        case WM_NEXTDLGCTL: {
            // With lParam set, wParam is the handle of the control to focus. Otherwise wParam is a
            // direction: 0 goes to the next tab stop, nonzero to the previous one.
            HWND target =
                lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
            FocusControl(target);
            return 0;
        }
        case WM_ACTIVATE:
            // SetActiveWindow sends this before it takes the focus away, so GetFocus still names
            // the control here. A focus outside the dialog leaves the earlier saved control in
            // place.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(dialog, focus)) SetDialogSavedFocus(dialog, focus);
            } else {
                RestoreFocus(dialog);
            }
            return 0;
        case WM_SETFOCUS:
            // The dialog window does not keep the focus itself when it has a control to pass it
            // to.
            RestoreFocus(dialog);
            return 0;
        case WM_SETFONT:
            WithState(dialog, [&](DialogState* s) {
                // CreateFromTemplate sends the dialog the very font its record already owns.
                // Handling that as a new font would delete it while in use, so an equal handle
                // changes nothing. A different font stays the property of whoever sent it.
                if (s && s->font != reinterpret_cast<HFONT>(wParam)) {
                    if (s->ownsFont) DeleteObject(s->font);
                    s->font = reinterpret_cast<HFONT>(wParam);
                    s->ownsFont = false;
                }
                return 0;
            });
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(
                WithState(dialog, [](DialogState* s) { return s ? s->font : nullptr; }));
        default:
            return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

// The pixel size of an average character. A dialog unit is a quarter of x across and an eighth of
// y down.
struct BaseUnits {
    int x;
    int y;
};

BaseUnits MeasureBaseUnits(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    // Without a font the system font is measured, the same choice MapDialogRect gets for a dialog
    // whose template names none.
    HGDIOBJ old = SelectObject(dc, font ? font : reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    TEXTMETRICW metrics{};
    SIZE alphabet{0, 0};
    GetTextMetricsW(dc, &metrics);
    GetTextExtentPoint32W(dc, kAlphabet, 52, &alphabet);
    // The font has to leave the device context before that is deleted, since the font lives on in
    // the dialog.
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
    // The 52 letters divided by 26 give twice the average width, and adding 1 before halving
    // rounds it up. A width of 338 gives 13, then 14 / 2 = 7.
    BaseUnits units{(alphabet.cx / 26 + 1) / 2, metrics.tmHeight};
    // A failed measurement must not shrink the whole dialog to nothing.
    if (units.x <= 0) units.x = 1;
    if (units.y <= 0) units.y = 1;
    return units;
}

// The size is scaled apart from the position, so controls of equal width in the template stay
// equal in pixels wherever they stand. With x units of 7, a width of 50 becomes 350 / 4, rounded
// to 88.
RECT MapUnits(const BaseUnits& units, int x, int y, int cx, int cy) {
    const int left = MulDiv(x, units.x, 4);
    const int top = MulDiv(y, units.y, 8);
    return RECT{left, top, left + MulDiv(cx, units.x, 4), top + MulDiv(cy, units.y, 8)};
}

HWND CreateFromTemplate(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC procedure,
                        LPARAM parameter) {
    DialogTemplate t;
    // A template pointer carries no length, so the limit is passed as the size.
    if (!ReadDialogTemplate(reinterpret_cast<const BYTE*>(dialogTemplate), kMaxDialogTemplateBytes, &t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureDialogClass();
    DialogState state;
    if (t.hasFont) {
        LOGFONTW logical{};
        // A negative height asks for the character height without internal leading. Nine points at
        // 96 dpi give 9 * 96 / 72 = 12, so -12.
        logical.lfHeight = -MulDiv(t.pointSize, ScreenDpi(), kPointsPerInch);
        logical.lfWeight = FW_NORMAL;
        // A long face name is cut one short of the array, and the zeroed structure supplies the
        // terminator.
        for (size_t i = 0; i < t.face.size() && i + 1 < size_t(LF_FACESIZE); ++i)
            logical.lfFaceName[i] = t.face[i];
        state.font = CreateFontIndirectW(&logical);
        state.ownsFont = true;
    }
    const BaseUnits units = MeasureBaseUnits(state.font);
    RECT client = MapUnits(units, t.x, t.y, t.cx, t.cy);
    // The template places a popup relative to its owner's client area, so the position is moved to
    // screen coordinates. A child's position is already relative to its parent, and DS_ABSALIGN
    // means it is a screen position.
    if (!(t.style & WS_CHILD) && !(t.style & DS_ABSALIGN) && owner) {
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        OffsetRect(&client, origin.x, origin.y);
    }

    t_creating = &state;
    // The dialog stays hidden until its controls exist and WM_INITDIALOG has run, so it does not
    // appear half built.
    const DWORD style = t.style & ~WS_VISIBLE;
    HWND dialog = CreateWindowExW(t.exStyle, t.className.empty() ? WC_DIALOG : t.className.c_str(),
                                  t.title.c_str(), style, client.left, client.top, client.right - client.left,
                                  client.bottom - client.top, owner, nullptr, instance, nullptr);
    t_creating = nullptr;
    if (!dialog) {
        if (state.ownsFont) DeleteObject(state.font);
        return nullptr;
    }
    // Set after creation, so the procedure misses the messages of CreateWindowExW itself. It can
    // get WM_SETFONT before WM_INITDIALOG.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));

    // The template gives the client area; the frame and caption come around it.
    RECT outer, inner;
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &inner);
    // The window was created with the client size as its outer size, so the difference is what the
    // frame takes. If 200 wide leaves a client of 194, the frame is 6 and the window grows to 206.
    const int frameX = (outer.right - outer.left) - inner.right;
    const int frameY = (outer.bottom - outer.top) - inner.bottom;
    if (frameX || frameY) {
        SetWindowPos(dialog, nullptr, 0, 0, client.right - client.left + frameX,
                     client.bottom - client.top + frameY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (state.font) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);

    for (const DialogItemTemplate& item : t.items) {
        RECT r = MapUnits(units, item.x, item.y, item.cx, item.cy);
        HWND control = CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(),
                                       item.style | WS_CHILD, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, dialog, reinterpret_cast<HMENU>(uintptr_t(item.id)),
                                       instance, const_cast<BYTE*>(item.creationData));
        // One control that cannot be created fails the whole dialog. The error is kept aside
        // because destroying the dialog may overwrite it; the font goes with the dialog's record.
        if (!control) {
            const DWORD error = GetLastError();
            DestroyWindow(dialog);
            SetLastError(error);
            return nullptr;
        }
        if (state.font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    }

    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // TRUE asks for the default focus. The procedure may have destroyed the dialog, hence the
    // IsWindow checks, or may have added the first tab stop, hence the second search.
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), parameter) && IsWindow(dialog)) {
        FocusControl(first ? first : GetNextDlgTabItem(dialog, nullptr, FALSE));
    }
    if (!IsWindow(dialog)) return nullptr;
    if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

std::u16string TextOf(HWND window) {
    WCHAR buffer[256];
    int n = GetWindowTextW(window, buffer, 256);
    return std::u16string(buffer, size_t(n > 0 ? n : 0));
}

}  // namespace

void EnsureDialogClass() {
    // The static's initialiser runs once, even when two threads create their first dialogs
    // together.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefDlgProcW;
        // Room for the DWLP_ slots that DefDlgProcW uses for the procedure and its message result.
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.lpszClassName = WC_DIALOG;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

bool IsDialogWindow(HWND window) {
    return WithState(window, [](DialogState* s) { return s != nullptr; });
}

int DialogDefaultId(HWND dialog) {
    int id = WithState(dialog, [](DialogState* s) { return s ? s->defId : 0; });
    if (id) return id;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // The button type is a number in the low four bits, not a flag, so the bits are compared
        // whole. An automatic check box (3) also has the bit of BS_DEFPUSHBUTTON (1).
        if (IsClass(child, kButtonClass) &&
            (GetWindowLongW(child, GWL_STYLE) & 0xF) == LONG(BS_DEFPUSHBUTTON))
            return GetDlgCtrlID(child);
    }
    return IDOK;
}

void SetDialogSavedFocus(HWND dialog, HWND control) {
    WithState(dialog, [&](DialogState* s) {
        if (s) s->savedFocus = control;
        return 0;
    });
}

}  // namespace platform::user

using platform::user::DialogState;

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    if (procedure) {
        // Cleared first, so that a procedure returning TRUE without setting a result answers 0 and
        // not the result of an earlier message.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        INT_PTR handled = procedure(dialog, message, wParam, lParam);
        if (handled) {
            if (platform::user::ReturnsDirectly(message)) return handled;
            // The slot can no longer be read if the procedure destroyed the dialog.
            return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
        }
        // FALSE from WM_INITDIALOG: the procedure placed the focus itself.
        if (message == WM_INITDIALOG || (!IsWindow(dialog) && message != WM_NCDESTROY)) return FALSE;
    }
    if (message == WM_INITDIALOG) return TRUE;  // without a procedure the focus goes to the first control
    return platform::user::DefaultDialogProcessing(dialog, message, wParam, lParam);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM parameter) {
    return platform::user::CreateFromTemplate(instance, dialogTemplate, owner, procedure, parameter);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM parameter) {
    // The owner's top-level window is the one to disable, since the whole window has to be blocked
    // and not just the control that was passed.
    HWND ownerTop = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    HWND dialog =
        platform::user::CreateFromTemplate(instance, dialogTemplate, ownerTop, procedure, parameter);
    // Also reached when the procedure destroyed the dialog during WM_INITDIALOG.
    if (!dialog) return -1;
    platform::user::WithState(dialog, [](DialogState* s) {
        if (s) s->modal = true;
        return 0;
    });
    // An owner that was already disabled, for example by an outer modal dialog, must remain so
    // when this one ends.
    const bool ownerWasEnabled = ownerTop && IsWindowEnabled(ownerTop);
    if (ownerWasEnabled) EnableWindow(ownerTop, FALSE);

    platform::ModalAnswer answer;
    const platform::ModalScript script =
        platform::TakeModalAnswer(platform::ModalKind::Dialog, platform::user::TextOf(dialog), &answer);
    auto ended = [dialog] {
        return platform::user::WithState(dialog, [](DialogState* s) { return !s || s->ended; });
    };
    // With no answer prepared the dialog is cancelled at once and is not shown by the run below.
    if (script == platform::ModalScript::Unanswered) EndDialog(dialog, IDCANCEL);
    // EndDialog may already have been called from WM_INITDIALOG. The run is then skipped and its
    // result returned.
    if (!ended()) {
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
        platform::user::RunScriptedModal(
            dialog, script, answer, ended, [dialog](INT_PTR result) { EndDialog(dialog, result); },
            [dialog](MSG& message) { return IsDialogMessageW(dialog, &message) != FALSE; },
            platform::ModalInput::OwnWindow);
    }
    // A dialog destroyed without EndDialog has no record left and gives 0.
    INT_PTR result =
        platform::user::WithState(dialog, [](DialogState* s) { return s && s->ended ? s->result : 0; });
    // Must come before the dialog goes away: ActivateAfterLoss passes over a disabled owner and
    // would activate some other window.
    if (ownerWasEnabled) EnableWindow(ownerTop, TRUE);
    if (IsWindow(dialog)) {
        ShowWindow(dialog, SW_HIDE);
        DestroyWindow(dialog);
    }
    // The activation goes back to the modal this one was opened over (which may be another
    // window than the owner), else to the owner.
    HWND outer = platform::InnermostModalWindow();
    if (outer && IsWindowVisible(outer)) {
        SetActiveWindow(outer);
    } else if (ownerTop && IsWindow(ownerTop)) {
        SetActiveWindow(ownerTop);
    }
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    // The record is marked and its kind taken under the lock. The window calls come after, because
    // the messages they send can return to WithState. The dialog is not destroyed here; a modal
    // one is destroyed by DialogBoxIndirectParamW.
    enum {
        Unknown,
        Modal,
        Modeless
    } kind = platform::user::WithState(dialog, [&](DialogState* s) {
        if (!s) return Unknown;
        s->ended = true;
        s->result = result;
        return s->modal ? Modal : Modeless;
    });
    if (kind == Unknown) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A modal dialog ended under a nested one goes out of sight now: its loop returns only
    // after the inner one.
    if (kind == Modal && GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId())
        platform::HideEndedModal(dialog);
    // Wakes the dialog's loop when another thread ends it.
    PostMessageW(dialog, WM_NULL, 0, 0);
    // A modeless dialog has no loop to end: it is only hidden, as on the platform.
    if (kind == Modeless) ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect || !platform::user::IsDialogWindow(dialog)) return FALSE;
    // Asked for by message, so the rectangle follows the font the dialog uses now, even if it
    // replaced the template's.
    auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    const platform::user::BaseUnits units = platform::user::MeasureBaseUnits(font);
    *rect = platform::user::MapUnits(units, rect->left, rect->top, rect->right - rect->left,
                                     rect->bottom - rect->top);
    return TRUE;
}

LONG GetDialogBaseUnits() {
    const platform::user::BaseUnits units = platform::user::MeasureBaseUnits(nullptr);
    // The horizontal unit is in the low word and the vertical one in the high word, both for the
    // system font and not for a particular dialog's.
    return MAKELONG(WORD(units.x), WORD(units.y));
}
