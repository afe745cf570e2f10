// IDvMessageBox: the system's own message box, a bottom sheet above the soft-key menu bar with
// an icon and caption header, the text in a read-only scrolling edit and the buttons as soft
// keys. The object lives on the caller's stack for one Show.
#pragma once

#include "common/kit/bottom_sheet.h"
#include "platform/user.h"

struct IDvMessageBox : IDvBottomSheet {
    LPCWSTR text = nullptr;  // borrowed
    UINT style = 0;          // MB_ button set (bits 0-3) and icon (bits 4-7)
    BYTE caretAtEnd = 0;     // the caret goes to the end of the text, which keeps it in view

    IDvMessageBox() = default;

    // Runs the box; returns the command that closed it (IDCANCEL for the close request, IDOK
    // for the shell's done button).
    int Show(HWND parent, LPCWSTR text, LPCWSTR caption, UINT style);

    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void Relayout();
    void LayoutControls();
    void Paint();
    void Close();

    HWND textEdit_ = nullptr;
};

// The soft-key menu bar of a button set (0 for an empty bar), the icon index of an icon style
// and the MessageBeep type played when the box opens (0: none).
UINT MessageBoxMenuBar(UINT style);
int MessageBoxIconIndex(UINT style);
UINT MessageBoxSound(UINT style);
