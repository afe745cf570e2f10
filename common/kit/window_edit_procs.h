// Subclass procedures for edit controls. Each keeps the edit's previous window procedure in
// the edit's GWL_USERDATA slot; SubclassEdit installs one of them that way.
#pragma once

#include "platform/user.h"

// The selection is kept when the edit gets the focus (DLGC_HASSETSEL cleared), and the context
// menu request goes to the parent first: a nonzero answer from the parent handles it.
LRESULT EditContextProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
// Tab inserts a TAB character (undoable) in an edit that is not read-only; otherwise as
// EditContextProc.
LRESULT EditTabProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
// Enter sends WM_COMMAND IDOK to the parent.
LRESULT EnterKeyOkProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

// Installs `procedure` on the edit and stores the previous procedure in GWL_USERDATA.
// False when the window is gone.
bool SubclassEdit(HWND edit, WNDPROC procedure);
