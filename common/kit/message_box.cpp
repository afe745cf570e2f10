// IDvMessageBox: questions and reports as a bottom sheet.
#include "common/kit/message_box.h"

#include "common/kit/message_box_header.h"
#include "common/kit/message_box_layout.h"
#include "common/kit/window.h"
#include "platform/controls.h"
#include "platform/shell.h"

namespace {

// The menu bars of the button sets (menu resources of the program).
constexpr UINT kMenuBarOk = 100;
constexpr UINT kMenuBarOkCancel = 101;
constexpr UINT kMenuBarYesNo = 105;
constexpr UINT kMenuBarRetryCancel = 106;

// Notification codes of commands that end the box: a button or menu (0), an accelerator (1)
// and the soft keys' own code.
constexpr WORD kSoftKeyNotification = 0x1000;

// Accepts ids 1 (IDOK) to 7 (IDNO). The text edit's notifications carry id 100 and so fall outside
// the range, as does the relayout command 200.
bool EndsBox(WPARAM wParam) {
    const WORD id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    return (code == 0 || code == 1 || code == kSoftKeyNotification) && id >= IDOK && id <= IDNO;
}

}  // namespace

// The low four bits choose the bar: MB_YESNO | MB_ICONEXCLAMATION is 0x34, whose 4 gives bar 105,
// while its 0x30 picks the icon and the sound.
UINT MessageBoxMenuBar(UINT style) {
    switch (style & MB_TYPEMASK) {
        case MB_OK:
            return kMenuBarOk;
        case MB_OKCANCEL:
            return kMenuBarOkCancel;
        case MB_YESNO:
            return kMenuBarYesNo;
        case MB_RETRYCANCEL:
            return kMenuBarRetryCancel;
        default:
            return 0;
    }
}

int MessageBoxIconIndex(UINT style) {
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND:
            return kMessageIconStop;
        case MB_ICONQUESTION:
            return kMessageIconQuestion;
        case MB_ICONEXCLAMATION:
            return kMessageIconExclamation;
        default:
            return kMessageIconInformation;
    }
}

// Question and information boxes open silently. 0 would itself be a valid MessageBeep type
// (MB_OK), so Open skips the call instead of passing it on.
UINT MessageBoxSound(UINT style) {
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND:
            return MB_ICONHAND;
        case MB_ICONEXCLAMATION:
            return MB_ICONEXCLAMATION;
        default:
            return 0;
    }
}

// Keeps the pointers without copying the strings. Open reads the text while the sheet runs, so
// both strings must stay valid until RunSheet returns.
int IDvMessageBox::Show(HWND parent, LPCWSTR boxText, LPCWSTR boxCaption, UINT boxStyle) {
    text = boxText;
    caption = boxCaption;
    style = boxStyle;
    return int(RunSheet(parent));
}

void IDvMessageBox::Open(HWND hwnd) {
    OpenSheet(hwnd, MessageBoxMenuBar(style));
    SHINITDLGINFO init{SHIDIM_FLAGS, hwnd, SHIDIF_SIPDOWN};
    SHInitDialog(&init);

    icon_ = BuildMessageIcon(MessageBoxIconIndex(style));
    // The wrapper destroys a window it still holds at the end of its scope, so Detach must hand
    // the edit over. The edit starts with size 0 and gets its place from LayoutControls.
    IDvWindow edit;
    if (edit.CreateMultiLineEdit(hwnd, IDvPlacement{}, kSheetTextId, kSheetTextExtraStyle, true)) {
        textEdit_ = edit.Detach();
        FillEditText(textEdit_, text, caretAtEnd != 0);
    }
    PostRelayout();
    if (const UINT sound = MessageBoxSound(style)) MessageBeep(sound);
}

// The fit comes first because it can change the dialog's height, which LayoutControls then reads.
// A changed size also lays out through WM_SIZE; the direct call covers a fit that leaves the size
// as it was.
void IDvMessageBox::Relayout() {
    FitToText(textEdit_);
    LayoutControls();
    InvalidateRect(window, nullptr, TRUE);
}

void IDvMessageBox::LayoutControls() {
    // WM_SIZE can arrive before Open has made the edit.
    if (!textEdit_) return;
    RECT client{};
    GetClientRect(window, &client);
    const int cxBorder = GetSystemMetrics(SM_CXBORDER);
    const int cyBorder = GetSystemMetrics(SM_CYBORDER);
    const int top = TextTop();
    // Pushes the side borders out of sight: with a border of 1 and a client width of 240 the edit
    // starts at -1 and is 242 wide, so its borders fall on columns -1 and 240.
    MoveWindow(textEdit_, -cxBorder, top, client.right + 2 * cxBorder, client.bottom - top, TRUE);
    RECT format{};
    GetClientRect(textEdit_, &format);
    InflateRect(&format, -6 * cxBorder, -4 * cyBorder);
    SendMessageW(textEdit_, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
    // Posted, so that the caret position FillEditText has already queued is applied before the
    // edit scrolls to it.
    PostMessageW(textEdit_, EM_SCROLLCARET, 0, 0);
}

void IDvMessageBox::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    PaintHeader(dc, client);
    EndPaint(window, &paint);
}

void IDvMessageBox::Close() {
    CloseSheet();
    // The edit is a child and goes down with the dialog; without its handle a later LayoutControls
    // does nothing.
    textEdit_ = nullptr;
}

INT_PTR IDvMessageBox::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == kRelayoutCommand) {
                Relayout();
            } else if (EndsBox(wParam)) {
                EndDialog(hwnd, LOWORD(wParam));
            }
            return TRUE;
        case WM_CLOSE:
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        case WM_SETTINGCHANGE:
            if (wParam == SETTINGCHANGE_RESET) PostRelayout();
            return FALSE;
        case WM_SIZE:
            LayoutControls();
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
