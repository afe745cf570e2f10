// The program's message loop: accelerators first, then translation and dispatch.
#pragma once

#include "app/application.h"

// The accelerators are translated with the main window as their target, so that Ctrl+Q exits
// from whichever child window has the focus. True when an accelerator took the message.
bool TranslateProgramAccelerator(const IDvApplication& app, HACCEL accelerators, MSG* message);
// Handles one retrieved message. A pen going down outside the sliding keybar puts the keybar
// away first, unless it is pinned: the strip covers the soft key that showed it.
void DispatchProgramMessage(IDvApplication& app, HACCEL accelerators, MSG* message);
// Runs until WM_QUIT; returns its exit code.
int RunMessageLoop(IDvApplication& app, HACCEL accelerators);
