// IDvInputDialog: a one-line text entry (user names, pass phrases, new names) as a bottom sheet
// with a prompt, above the OK and Cancel soft keys. The object lives on the caller's stack.
#pragma once

#include "common/kit/bottom_sheet.h"
#include "common/strings.h"
#include "platform/user.h"

struct IDvInputDialog : IDvBottomSheet {
    LPCWSTR prompt = nullptr;  // borrowed
    IDvWideString value;       // the initial value in, the entered value out
    DWORD password = 0;        // the entry shows '*' for each character

    IDvInputDialog() = default;

    // Copies the initial value and runs the dialog. 1 (OK: `value` holds the entered text) or
    // 2 (Cancel: `value` keeps the initial text).
    int Run(HWND parent, LPCWSTR prompt, LPCWSTR initial, LPCWSTR caption, bool password);

    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void Relayout();
    void LayoutControls();
    void FollowInputPanel();
    void Paint();
    void Accept();
    void Close();

    HWND promptEdit_ = nullptr;
    HWND entry_ = nullptr;
    int entryHeight_ = 0;
};
