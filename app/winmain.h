// The terminal program's entry point and its one application object.
#pragma once

#include "app/application.h"

extern IDvApplication g_application;

// Accelerator table of the main window (Ctrl+Q: exit).
constexpr UINT IDR_ACCELERATORS = 500;

// Starts the instance and runs the message loop. 0 when the instance did not start.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int show);
