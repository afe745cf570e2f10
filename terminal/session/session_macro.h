// The session's macro runner: queued lines, the start, and its deletion.
#pragma once

#include "platform/types.h"

class IDvTerminalSession;

// Appends a line to the session's runner, creating the runner (and pointing the screen's macro
// slot at it) when there is none. A literal line is sent exactly as given, with Enter.
bool QueueMacroLine(IDvTerminalSession& session, const WCHAR* text, int32_t length, bool literal = false);
// Starts the queued macro; false without a runner or when its thread cannot start.
bool StartMacroRunner(IDvTerminalSession& session);
// Stops the runner, takes it out of the session and the screen, and deletes it once its thread
// has ended. The wait serves the requests the thread sends meanwhile; a thread still running
// after 500 ms leaves the runner unfreed rather than freed under it (false).
bool DeleteMacroRunner(IDvTerminalSession& session);
// The runner's finish post: deletes the runner only when it is the one that posted.
void OnMacroFinished(IDvTerminalSession& session, uint32_t serial);
