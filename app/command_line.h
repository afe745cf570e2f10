// The command line handed over through the registry: read once, then gone.
#pragma once

#include "common/strings.h"

// Reads `CmdLine` and deletes it in any case. True when a non-empty text was read.
bool TakeCommandLine(IDvWideString* text);
