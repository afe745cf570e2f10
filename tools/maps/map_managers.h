// The colour-map and key-map managers: the settings-file manager over the map folder, whose New
// and Edit run the map's editor.
#pragma once

#include "platform/types.h"

// `folder` is the colormap or keymap data folder (created when missing).
void RunColorMapManager(HWND owner, LPCWSTR folder);
void RunKeyMapManager(HWND owner, LPCWSTR folder);
