// The session's data capture record: created on the first capture, pointed to by the screen,
// and kept or dropped when the session's link ends.
#pragma once

#include "platform/types.h"

class IDvTerminalSession;

// Creates the session's record when missing (pointing the screen's capture slot at it), then
// opens the capture file (IDvDataCapture::Open). False when the file cannot be opened.
bool OpenDataCapture(IDvTerminalSession& session, LPCWSTR path, bool raw, bool append);
// The session's link has ended: without an open file the record is deleted (and the screen's
// slot cleared); otherwise only the collected text is discarded.
void CloseDataCapture(IDvTerminalSession& session);
