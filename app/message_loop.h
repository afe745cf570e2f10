// The program's message loop: accelerators first, then translation and dispatch.
#pragma once

#include "app/application.h"

// The accelerators are translated with the main window as their target, so that Ctrl+Q exits
// from whichever child window has the focus. True when an accelerator took the message.
bool TranslateProgramAccelerator(const IDvApplication& app, HACCEL accelerators, MSG* message);
// Handles one retrieved message.
void DispatchProgramMessage(const IDvApplication& app, HACCEL accelerators, MSG* message);
// Runs until WM_QUIT; returns its exit code.
int RunMessageLoop(const IDvApplication& app, HACCEL accelerators);
