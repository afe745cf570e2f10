// What session start needs of the macro runner: queue lines on the session's runner (creating
// it when there is none) and start it once the queue is complete. The runner fills this in; a
// program without one leaves the application's hooks null, and nothing is queued.
#pragma once

#include <cstdint>

#include "platform/types.h"

class IDvTerminalSession;

class IDvMacroRunnerHooks {
  public:
    virtual ~IDvMacroRunnerHooks() = default;
    // Appends one line. A literal line is sent as given, followed by Enter: no comment cutting,
    // trimming, escape decoding or command parsing (auto-login answers). False when memory ran
    // short.
    virtual bool QueueMacroLine(IDvTerminalSession& session, const WCHAR* text, int32_t length,
                                bool literal) = 0;
    // Drops the queued lines of the session's runner (a macro file replaces them).
    virtual void ClearMacroLines(IDvTerminalSession& session) = 0;
    // When the session has a runner: attaches it to the screen, clears its stop and waiting
    // flags and starts its thread. False when there is no runner.
    virtual bool StartMacroRunner(IDvTerminalSession& session) = 0;
};
