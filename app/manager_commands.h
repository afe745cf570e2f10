// The Options menu's map and macro managers, and running a macro on the session's runner.
#pragma once

#include "app/application.h"

// 1245 the key-map manager, 1246 the colour-map manager, 1247 the macro manager (manage only).
void RunManagerDialog(IDvApplication& app, UINT command);
// Asks before replacing a running macro. Without a path the macro manager picks one. On a
// connected link the file's lines replace the queue and the runner starts; a file that cannot be
// read is reported (2322) and no runner is left.
void RunMacroCommand(IDvApplication& app, LPCWSTR path);
