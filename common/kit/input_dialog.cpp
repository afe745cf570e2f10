// IDvInputDialog: one line of text entered in a bottom sheet.
#include "common/kit/input_dialog.h"

#include "common/kit/message_box_header.h"
#include "common/kit/message_box_layout.h"
#include "common/kit/window.h"
#include "common/kit/window_edit_procs.h"
#include "common/kit/window_painting.h"
#include "platform/controls.h"
#include "platform/shell.h"

namespace {

constexpr UINT kMenuBarOkCancel = 101;
constexpr WCHAR kPasswordCharacter = u'*';
// The entry's band: borders above and below the entry, and its inset from the sides.
constexpr int kEntryBandBorders = 4;
constexpr int kEntryInsetBorders = 7;

}  // namespace

int IDvInputDialog::Run(HWND parent, LPCWSTR promptText, LPCWSTR initial, LPCWSTR captionText,
                        bool isPassword) {
    // Open puts this copy into the entry, and only Accept overwrites it, so after Cancel the
    // initial text is still there.
    value.Assign(initial, -1);
    prompt = promptText;
    caption = captionText;
    password = isPassword ? 1 : 0;
    const INT_PTR result = RunSheet(parent);
    // A result other than IDOK, such as a failure to run the sheet, is reported as Cancel.
    return result == IDOK ? IDOK : IDCANCEL;
}

// Builds the sheet's contents on WM_INITDIALOG. If either edit control cannot be created its
// handle stays null, and the layout code passes over it.
void IDvInputDialog::Open(HWND hwnd) {
    OpenSheet(hwnd, kMenuBarOkCancel);
    icon_ = BuildMessageIcon(kMessageIconQuestion);

    IDvWindow entry;
    IDvPlacement entryPlacement;
    if (entry.CreateSingleLineEdit(hwnd, entryPlacement, kSheetEntryId, false, false, true)) {
        entry_ = entry.Detach();
        // The height is read back from the placement after creation; LayoutControls and Paint both
        // work out the entry's band from it.
        entryHeight_ = entryPlacement.height;
        if (password) SendMessageW(entry_, EM_SETPASSWORDCHAR, WPARAM(kPasswordCharacter), 0);
        SetWindowTextW(entry_, value.Text());
        SubclassEdit(entry_, EnterKeyOkProc);
    }
    IDvWindow promptEdit;
    if (promptEdit.CreateMultiLineEdit(hwnd, IDvPlacement{}, kSheetTextId, kSheetTextExtraStyle, true)) {
        promptEdit_ = promptEdit.Detach();
        FillEditText(promptEdit_, prompt, true);
    }
    PostRelayout();
}

// Runs on kRelayoutCommand, once at the start and again after a settings reset. LayoutControls
// reads the client size afresh, and if FollowInputPanel then changes the window's size, WM_SIZE
// lays the controls out once more.
void IDvInputDialog::Relayout() {
    FitToText(promptEdit_);
    LayoutControls();
    FollowInputPanel();
    InvalidateRect(window, nullptr, TRUE);
}

void IDvInputDialog::LayoutControls() {
    RECT client{};
    GetClientRect(window, &client);
    const int cxBorder = GetSystemMetrics(SM_CXBORDER);
    const int cyBorder = GetSystemMetrics(SM_CYBORDER);
    // The layout is worked out upwards from the bottom edge. With a client height of 100, borders
    // of 1 and an entry 20 high, entryTop is 100 - 4 - 20 = 76 and bandTop is 72; the prompt gets
    // what lies between TextTop and 72.
    const int entryTop = client.bottom - kEntryBandBorders * cyBorder - entryHeight_;
    const int bandTop = entryTop - kEntryBandBorders * cyBorder;
    if (entry_) {
        // In a client 240 wide with borders of 1, the entry starts at 7 and is 226 wide, which
        // leaves 7 on the right too.
        MoveWindow(entry_, kEntryInsetBorders * cxBorder, entryTop,
                   client.right - 2 * kEntryInsetBorders * cxBorder, entryHeight_, TRUE);
    }
    if (promptEdit_) {
        const int top = TextTop();
        // Starts one border left of the client area and ends at its right edge: for a width of
        // 240, from -1 to 240.
        MoveWindow(promptEdit_, -cxBorder, top, client.right + cxBorder, bandTop - top, TRUE);
        RECT format{};
        GetClientRect(promptEdit_, &format);
        InflateRect(&format, -5 * cxBorder, -4 * cyBorder);
        // The formatting rectangle is derived from the control's new client area, so it has to be
        // set after the move.
        SendMessageW(promptEdit_, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
        PostMessageW(promptEdit_, EM_SCROLLCARET, 0, 0);
    }
}

void IDvInputDialog::FollowInputPanel() {
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    // Without the panel's state the sheet stays where it is.
    if (!SipGetInfo(&sip)) return;
    // The sheet stands on whichever is higher: the menu bar or the bottom of what the input
    // panel leaves visible.
    int line = MenuBarTop(menuBar);
    // For example, with the menu bar at 294 and the visible area ending at 188, line is 188, and a
    // sheet 100 high moves to top 88. When the visible area reaches below 294, the menu bar
    // decides.
    if (sip.rcVisibleDesktop.bottom < line) line = sip.rcVisibleDesktop.bottom;
    RECT now{};
    GetWindowRect(window, &now);
    if (fillWorkArea) {
        // A sheet that fills the work area keeps its top at the visible area's top and changes its
        // height to end at the line. The other kind, below, keeps its size and only moves, and
        // only if its bottom is not there yet.
        SetWindowPos(window, nullptr, now.left, sip.rcVisibleDesktop.top, now.right - now.left,
                     line - sip.rcVisibleDesktop.top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (now.bottom != line) {
        SetWindowPos(window, nullptr, now.left, line - (now.bottom - now.top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void IDvInputDialog::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    const int header = PaintHeader(dc, client);
    // Must give the same bandTop as LayoutControls (two gaps of 4 borders and the entry's height),
    // or the window-coloured band would not meet the prompt's lower edge.
    const int bandTop = client.bottom - 2 * kEntryBandBorders * GetSystemMetrics(SM_CYBORDER) - entryHeight_;
    FillSolidRect(dc, RECT{0, bandTop, client.right, client.bottom}, GetSysColor(COLOR_WINDOW));
    // Draws a line one border wide down the left side, below the header, when the sheet does not
    // fill the work area.
    if (!fillWorkArea) {
        FillSolidRect(dc, RECT{0, header, GetSystemMetrics(SM_CXBORDER), client.bottom},
                      GetSysColor(COLOR_WINDOWFRAME));
    }
    EndPaint(window, &paint);
}

void IDvInputDialog::Accept() {
    IDvWindow entry;
    // The wrapper borrows the handle just for GetText; Detach takes it out again before the
    // wrapper goes out of scope. The text is read before EndDialog, while the entry still exists.
    entry.window = entry_;
    entry.GetText(value);
    entry.Detach();
    EndDialog(window, IDOK);
}

void IDvInputDialog::Close() {
    CloseSheet();
    // The handles are cleared so that a later message or another Run does not find windows that
    // are gone.
    promptEdit_ = nullptr;
    entry_ = nullptr;
}

INT_PTR IDvInputDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            return FALSE;  // the focus goes into the entry when the dialog is shown
        case WM_SHOWWINDOW:
            if (wParam && entry_) SetFocus(entry_);
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kRelayoutCommand:
                    Relayout();
                    return TRUE;
                case IDOK:
                    Accept();
                    return TRUE;
                case IDCANCEL:
                    EndDialog(hwnd, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        case WM_SETTINGCHANGE:
            // A reset goes through the whole of Relayout, which fits the prompt again; a change of
            // the input panel only needs the sheet moved or resized.
            if (wParam == SETTINGCHANGE_RESET) {
                PostRelayout();
            } else if (wParam == SPI_SETSIPINFO) {
                FollowInputPanel();
            }
            return FALSE;
        case WM_SIZE:
            if (window) LayoutControls();
            return FALSE;
        case WM_PAINT:
            Paint();
            return TRUE;
        case WM_DESTROY:
            Close();
            return FALSE;
        default:
            return FALSE;
    }
}
