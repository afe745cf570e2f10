// IDvBottomSheet: the part the message box and the input dialog share. A modal dialog of the
// full screen width standing on its soft-key menu bar, with an optional icon-and-caption header
// above a read-only text edit. The derived dialog builds its controls in OnMessage; the sheet
// owns the menu bar and the header icon.
#pragma once

#include "common/kit/dialog.h"
#include "platform/user.h"

struct IDvBottomSheet : IDvDialog {
    HWND window = nullptr;      // the dialog while it runs
    LPCWSTR caption = nullptr;  // borrowed; null: no header
    HWND menuBar = nullptr;     // the soft-key bar
    BYTE fillWorkArea = 0;      // set by the caller, or when the text is too long for a sheet

    ~IDvBottomSheet() override;

  protected:
    // Runs the dialog modally from the sheets' template; the command that ended it.
    INT_PTR RunSheet(HWND parent);
    // On WM_INITDIALOG: keeps the window, creates the soft-key bar of the menu resource, shows
    // the shell's done button and moves the window out of sight until it is laid out.
    void OpenSheet(HWND hwnd, UINT menuBarId);
    // Asks for a new layout at the bottom of the screen (posted, so it runs once the dialog has
    // been built or the screen has turned).
    void PostRelayout() const;
    // The first half of a new layout: the sheet on the menu bar, then sized to the text edit's
    // lines, which may make it fill the work area.
    void FitToText(HWND textEdit);
    // Where the text edit starts: below the header, or one border higher without a caption.
    int TextTop() const;
    // Paints the header at the top of the client area; its height.
    int PaintHeader(HDC dc, const RECT& client) const;
    // On WM_DESTROY: the menu bar and the icon go; the window is no longer the sheet's.
    void CloseSheet();

    HBITMAP icon_ = nullptr;
};
