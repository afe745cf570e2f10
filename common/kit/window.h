// IDvWindow: the owning wrapper of one child window, and the edit-control factories every
// screen uses. The object owns its window until Detach; its destructor destroys a window that
// is still attached.
#pragma once

#include "common/strings.h"
#include "platform/user.h"

// Position and size of a control in its parent's client coordinates.
struct IDvPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct IDvWindow {
    HWND window = nullptr;

    IDvWindow() = default;
    IDvWindow(const IDvWindow&) = delete;
    IDvWindow& operator=(const IDvWindow&) = delete;

    // Returns the handle and forgets it; the window stays.
    virtual HWND Detach();
    virtual ~IDvWindow();

    // A child window with an empty title and no extended style, given the parent's font when
    // the parent has one. Nonzero on success; 0 (nothing attached) when it cannot be made.
    BOOL Create(HWND parent, LPCWSTR className, DWORD style, const IDvPlacement& placement, int id);
    // The window text into `out`; returns its length (0 when the window is gone or has none).
    int32_t GetText(IDvWideString& out) const;

    // An "EDIT" for one line. A height below 1 becomes the height of the parent font's text
    // plus the border, written back into `placement`.
    BOOL CreateSingleLineEdit(HWND parent, IDvPlacement& placement, int id, bool numberOnly, bool border,
                              bool visible);
    // A visible, bordered multi-line "EDIT" with `extraStyle`, subclassed with EditTabProc when
    // `tabInserts` is set and with EditContextProc otherwise.
    BOOL CreateMultiLineEdit(HWND parent, const IDvPlacement& placement, int id, DWORD extraStyle,
                             bool tabInserts);
};
