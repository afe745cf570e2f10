// Placement and text of the bottom-sheet dialogs.
#include "common/kit/message_box_layout.h"

#include <string>

#include "common/kit/window_painting.h"
#include "platform/controls.h"
#include "platform/text.h"

namespace {

// Places a sheet on the menu bar and fills its text edit. The text goes in first, because
// FitDialogToText works from the line count, font and formatting rectangle that the edit reports.
// Vertical positions are taken from MenuBarTop, so the sheet's bottom stays on the bar while its
// top moves. The fill-work-area state is kept by the caller: it is passed in and the new value
// comes back as the result.
void MoveTo(HWND dialog, const RECT& r) {
    SetWindowPos(dialog, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool HasCrLf(LPCWSTR text, int n) {
    for (int i = 0; i + 1 < n; ++i)
        if (text[i] == u'\r' && text[i + 1] == u'\n') return true;
    return false;
}

}  // namespace

// Rebuilds the text line by line when it has no CR LF: "a\nb" becomes "a\r\nb", the part after the
// last LF being added behind the loop. One CR LF anywhere makes the whole text go in unchanged.
void FillEditText(HWND edit, LPCWSTR text, bool caretAtEnd) {
    if (!text) text = u"";
    const int n = lstrlenW(text);
    std::u16string shown;
    if (HasCrLf(text, n)) {
        shown.assign(text, size_t(n));
    } else {
        shown.reserve(size_t(n) + size_t(n) / 8 + 2);
        int start = 0;
        for (int i = 0; i < n; ++i) {
            if (text[i] != u'\n') continue;
            int end = i;
            if (end > start && text[end - 1] == u'\r') --end;
            shown.append(text + start, size_t(end - start));
            shown.append(u"\r\n");
            start = i + 1;
        }
        shown.append(text + start, size_t(n - start));
    }
    const int existing = GetWindowTextLengthW(edit);
    // An empty selection at the end turns the replacement into an append, so text already in the
    // edit stays.
    SendMessageW(edit, EM_SETSEL, WPARAM(existing), LPARAM(existing));
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(shown.c_str()));

    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    const LRESULT lastLine = SendMessageW(edit, EM_LINEINDEX, WPARAM(lines > 0 ? lines - 1 : 0), 0);
    // A text that ends with a line end leaves an empty last line, which gets no blank.
    if (lastLine >= 0 && SendMessageW(edit, EM_LINELENGTH, WPARAM(lastLine), 0) > 0) {
        const int end = GetWindowTextLengthW(edit);
        SendMessageW(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
        SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u" "));
    }
    const int caret = caretAtEnd ? GetWindowTextLengthW(edit) : 0;
    // Posted, so the caret is set once the thread is back in its message loop rather than during
    // the dialog's setup.
    PostMessageW(edit, EM_SETSEL, WPARAM(caret), LPARAM(caret));
}

int MenuBarTop(HWND menuBar) {
    RECT bar{};
    const int height = menuBar && GetWindowRect(menuBar, &bar) ? bar.bottom - bar.top : 0;
    return GetSystemMetrics(SM_CYSCREEN) - height;
}

RECT WorkAreaAboveBar(HWND menuBar) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int barTop = MenuBarTop(menuBar);
    if (barTop < work.bottom) work.bottom = barTop;
    return work;
}

void HideBelowScreen(HWND dialog) {
    SetWindowPos(dialog, nullptr, 0, GetSystemMetrics(SM_CYSCREEN), 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

void PlaceOnMenuBar(HWND dialog, HWND menuBar) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = kSheetCaptionLines * GetSystemMetrics(SM_CYCAPTION);
    const int bottom = MenuBarTop(menuBar);
    RECT now{};
    GetWindowRect(dialog, &now);
    // A sheet already in place is left alone, which spares it a move and a new layout.
    if (now.right - now.left == width && now.bottom - now.top == height && now.left == 0 &&
        now.bottom == bottom)
        return;
    MoveTo(dialog, RECT{0, bottom - height, width, bottom});
}

int FitDialogToText(HWND dialog, HWND edit, HWND menuBar, int fillWorkArea) {
    if (fillWorkArea) {
        MoveTo(dialog, WorkAreaAboveBar(menuBar));
        return 1;
    }
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    // An edit control reports at least one line even when empty, so less than 1 means there is no
    // edit to measure.
    if (lines < 1) return 0;
    const int lineHeight = TextLineHeight(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    const int wanted = int(lines) * lineHeight;
    RECT format{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const int shown = format.bottom - format.top;
    if (shown == wanted) return fillWorkArea;

    RECT now{};
    GetWindowRect(dialog, &now);
    // Only the difference in text height is added, so header and margins keep their size. On a
    // screen 320 high with the bar's top at 294, a dialog of 130 showing 60 of text and needing 8
    // lines of 13 (104) grows to 174 and starts at 120. Ten lines need 200 and would start at 94,
    // above 320 / 3 = 106, so the sheet fills the work area.
    const int height = (now.bottom - now.top) + (wanted - shown);
    const int top = MenuBarTop(menuBar) - height;
    if (top < GetSystemMetrics(SM_CYSCREEN) / 3) {
        MoveTo(dialog, WorkAreaAboveBar(menuBar));
        return 1;
    }
    MoveTo(dialog, RECT{now.left, top, now.right, top + height});
    return fillWorkArea;
}
