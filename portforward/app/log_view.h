// The read-only log pane of the port-forwarding program: an EDIT control that lines are added
// to at its end.
#pragma once

#include "platform/types.h"

struct IDvLogView {
    HWND edit = nullptr;
    HFONT font = nullptr;  // owned; deleted with the view

    IDvLogView() = default;
    IDvLogView(const IDvLogView&) = delete;
    IDvLogView& operator=(const IDvLogView&) = delete;
    ~IDvLogView();

    // With newLine a CR LF goes first unless the last line is empty, and a null or empty text
    // adds nothing more; without it the text goes at the end of the last line (null: CR LF).
    void AppendLine(LPCWSTR text, bool newLine);
    // The whole text becomes this.
    void SetText(LPCWSTR text);
    // A Return key-down goes to the parent window instead of the edit, which swallows it.
    void PassReturnToParent();
    static LRESULT LogEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
};
