// Starting the port-forwarding program beside this one, and handing it a token by name.
#pragma once

#include "common/strings.h"
#include "platform/types.h"

// The port-forwarding program beside this one; false when it is not installed there.
bool PortForwardProgramPath(IDvWideString* path);

// Hands the token (a ".pel" path below the ssh\pf folder `pfFolder`) to the port-forwarding
// program: `LastTubex` = its path below the folder without ".pel", then the program is started.
// A missing program or a start that fails shows the installation message. False when nothing
// was started.
bool StartPortForwarding(HWND owner, LPCWSTR pfFolder, LPCWSTR tokenPath);
