/*
 * Edits text in a full-screen multi-line editor: the strings in `lines` when that is set,
 * otherwise the file `filePath`. Open creates the soft-key bar and the edit control, fills the
 * control and posts a WM_SIZE that leads to Layout. The control's modify flag links the steps:
 * loading clears it, OnSave writes back only when it is set, and OnCancel asks before dropping
 * changes. OnMessage offers each message to HandleFullScreenMessage first, which also destroys the
 * editor and the bar.
 */
#include "common/kit/memo_dialog.h"

#include "common/file_utils.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/wait_cursor.h"
#include "common/kit/window_error_message.h"
#include "common/kit/window_painting.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/text.h"

namespace {

constexpr UINT kFileMenuBar = 103;          // Save, Cancel
constexpr UINT kLinesMenuBar = 102;         // Done, Cancel
constexpr DWORD kMemoEditStyle = 0x3010C0;  // both scroll bars, Enter inserts a line, auto scroll
constexpr int kEditId = 100;
constexpr UINT kReadFailedText = 2321;
constexpr UINT kWriteFailedText = 2325;
constexpr UINT kDiscardText = 2330;

// Returns a pointer into `path`, not a copy: "\docs\a.txt" gives "a.txt", and a path ending in a
// backslash gives an empty string. Without a backslash the result is `path` itself, which
// BuildCaption tests for.
LPCWSTR NameOf(LPCWSTR path) {
    LPCWSTR name = path;
    for (LPCWSTR p = path; *p; ++p) {
        if (*p == u'\\') name = p + 1;
    }
    return name;
}

}  // namespace

IDvMemoDialog::~IDvMemoDialog() {
    if (editFont) DeleteObject(editFont);
}

INT_PTR IDvMemoDialog::Run(HWND parent) {
    // `this` travels as the dialog parameter, so the object must live until this modal call
    // returns.
    return RunDialogTemplate(parent, &IDvDialog::DialogProc, reinterpret_cast<LPARAM>(this), kDialogFace,
                             kDialogPoints, kFullScreenDialogStyle);
}

void IDvMemoDialog::BuildCaption(IDvWideString& out) const {
    out.Assign(u"", 0);
    if (filePath) {
        LPCWSTR name = NameOf(filePath);
        // Only a name with a folder before it loses its extension: "\docs\a.txt" is shown as "a",
        // a bare "a.txt" as it stands.
        if (name == filePath) {
            out.Assign(filePath, -1);
        } else {
            int32_t length = lstrlenW(name);
            // Searching from the end removes just the last extension: "a.b.txt" becomes "a.b". A
            // name such as ".txt" becomes empty, and then no separator follows.
            for (int32_t i = length; i-- > 0;) {
                if (name[i] == u'.') {
                    length = i;
                    break;
                }
            }
            out.Assign(name, length);
        }
    }
    if (out.length > 0) out.Append(u" | ", 3);
    if (caption) out.Append(caption, lstrlenW(caption));
}

void IDvMemoDialog::Open(HWND hwnd) {
    window = hwnd;
    // On failure InitFullScreenDialog has already shown the message and ended the dialog, so there
    // is nothing to undo here.
    if (!InitFullScreenDialog(hwnd, lines ? kLinesMenuBar : kFileMenuBar, &menuBar)) return;
    // The 1 x 1 placement is provisional; Layout gives the control its real size.
    if (!edit.CreateMultiLineEdit(hwnd, IDvPlacement{0, 0, 1, 1}, kEditId, kMemoEditStyle, true)) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    if (editFont) SendMessageW(edit.window, WM_SETFONT, reinterpret_cast<WPARAM>(editFont), FALSE);
    if (lines) {
        FillFromLines();
    } else if (filePath) {
        const DWORD attributes = GetFileAttributesW(filePath);
        // A path that does not exist or names a directory is no error: the editor just starts
        // empty. Only a file that is there and fails to load ends the dialog.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !LoadFile()) {
            ShowErrorMessage(hwnd, kReadFailedText, NameOf(filePath));
            // Only part of the file is in the editor: a save now would cut the file short.
            EndDialog(hwnd, IDCANCEL);
            return;
        }
    }
    SendMessageW(edit.window, EM_SETMODIFY, FALSE, 0);
    // Posted rather than called, so Layout runs after WM_INITDIALOG has returned. The zero
    // parameters do no harm because Layout asks for the client size itself.
    PostMessageW(hwnd, WM_SIZE, 0, 0);
}

void IDvMemoDialog::Layout() {
    RECT client{};
    GetClientRect(window, &client);
    IDvWideString title;
    BuildCaption(title);
    const int header = MeasureDialogHeader(window, title.Text(), false) + GetSystemMetrics(SM_CYBORDER);
    const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    // Pushes the left, right and bottom borders out of sight. With borders of 1, a client of 240 x
    // 268 and a header of 24, the editor starts at -1, 24 and measures 242 x 245, ending one pixel
    // past each of those sides.
    MoveWindow(edit.window, -bx, header, client.right + 2 * bx, client.bottom - header + by, TRUE);
    RECT format{};
    GetClientRect(edit.window, &format);
    InflateRect(&format, -4 * bx, -4 * by);
    SendMessageW(edit.window, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
    SendMessageW(edit.window, EM_SCROLLCARET, 0, 0);
}

void IDvMemoDialog::Paint() {
    IDvWideString title;
    BuildCaption(title);
    PaintDialogHeader(window, title.Text(), false);
}

// Puts the caret at the start and makes the loaded text the unmodified starting point. Emptying
// the undo buffer keeps Undo from taking back the loading itself.
void IDvMemoDialog::FinishLoad() {
    SendMessageW(edit.window, EM_SETSEL, 0, 0);
    SendMessageW(edit.window, EM_SCROLLCARET, 0, 0);
    SendMessageW(edit.window, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(edit.window, EM_SETMODIFY, FALSE, 0);
}

int IDvMemoDialog::LoadFile() {
    IDvWaitCursor wait;
    SetWindowTextW(edit.window, u"");
    // The edit window is passed along as the callback's context. FinishLoad runs whatever the
    // result; a result of 0 makes Open report the failure and end the dialog.
    const int result = LoadTextFile(filePath, &AppendLineToEdit, edit.window);
    FinishLoad();
    return result;
}

void IDvMemoDialog::FillFromLines() {
    IDvWideString text;
    for (int32_t i = 0; i < lines->count; ++i) {
        // The break goes between items and not after the last, so two items make exactly two lines
        // and StoreLines does not gain an extra one.
        if (i > 0) text.Append(u"\r\n", 2);
        text.Append(lines->items[i], lstrlenW(lines->items[i]));
    }
    SetWindowTextW(edit.window, text.Text());
    FinishLoad();
}

bool IDvMemoDialog::SaveFile() {
    IDvWaitCursor wait;
    bool saved;
    if (GetWindowTextLengthW(edit.window) > 0) {
        saved = SaveEditToFile(edit.window, filePath) != 0;
    } else {
        // An empty memo is no file at all.
        const DWORD attributes = GetFileAttributesW(filePath);
        // With no text the file is deleted; if there is no such file, or the path is a directory,
        // there is nothing to delete and the save counts as done.
        saved = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                DeleteFileW(filePath);
    }
    // After a failed save the flag stays set, so another try at Save writes again and Cancel still
    // asks.
    if (saved) SendMessageW(edit.window, EM_SETMODIFY, FALSE, 0);
    return saved;
}

void IDvMemoDialog::StoreLines() {
    lines->RemoveAll();
    // The editor scrolls sideways instead of wrapping, so these are the lines as typed. An empty
    // edit control still reports one line.
    const int count = int(SendMessageW(edit.window, EM_GETLINECOUNT, 0, 0));
    IDvWideString line;
    for (int i = 0; i < count; ++i) {
        const int start = int(SendMessageW(edit.window, EM_LINEINDEX, WPARAM(i), 0));
        // EM_LINELENGTH takes a character position, not a line number, hence the EM_LINEINDEX call
        // before it.
        const int length = int(SendMessageW(edit.window, EM_LINELENGTH, WPARAM(start), 0));
        // EM_GETLINE reads the buffer's size from its first unit.
        WCHAR* buffer = line.GetBuffer(length + 1);
        if (!buffer) return;
        // A line of 5 characters announces 6 units. The extra unit also gives an empty line room
        // for this count.
        buffer[0] = WCHAR(length + 1);
        const int copied =
            int(SendMessageW(edit.window, EM_GETLINE, WPARAM(i), reinterpret_cast<LPARAM>(buffer)));
        // EM_GETLINE adds no terminating zero, so the string's length has to come from the number
        // of units it copied.
        line.SetLength(copied);
        lines->Add(line.Text());
    }
}

void IDvMemoDialog::OnSave() {
    if (SendMessageW(edit.window, EM_GETMODIFY, 0, 0)) {
        if (!lines) {
            if (filePath && !SaveFile()) {
                ShowErrorMessage(window, kWriteFailedText, nullptr);
                // The dialog stays open with the text still in the editor.
                return;
            }
        } else {
            StoreLines();
        }
    }
    EndDialog(window, IDOK);
}

void IDvMemoDialog::OnCancel() {
    if (SendMessageW(edit.window, EM_GETMODIFY, 0, 0)) {
        IDvWideString question;
        question.LoadResourceText(kDiscardText, true);
        // Every answer but Yes returns to the editor with the text unchanged.
        if (MessageBoxW(window, question.Text(), kErrorCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    EndDialog(window, IDCANCEL);
}

INT_PTR IDvMemoDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    // `edit` and `menuBar` are passed by reference because WM_DESTROY takes both windows away
    // through them.
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, edit, menuBar, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            return FALSE;
        case WM_SIZE:
            // WM_SIZE can arrive before Open has created the editor; there is nothing to lay out
            // then.
            if (edit.window) Layout();
            return TRUE;
        case WM_PAINT:
            Paint();
            return TRUE;
        case WM_SETFOCUS:
            if (edit.window) SetFocus(edit.window);
            return TRUE;
        case WM_SHOWWINDOW:
            if (wParam && edit.window) SetFocus(edit.window);
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                OnSave();
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}
