// The main window's geometry: full screen or the work area above the soft-key bar, the text bar
// at the bottom of the client area with the terminal window above it, and the focus.
#pragma once

#include "app/application.h"

void SetFullScreen(IDvApplication& app, bool on);
// WM_SIZE: the geometry of the current state again, the bar in its place, then the children.
void OnMainWindowSize(IDvApplication& app);
void LayoutWindows(IDvApplication& app);
// With a link, the remembered focus window while it exists and is visible, else the terminal
// window.
void RestoreFocus(IDvApplication& app);
