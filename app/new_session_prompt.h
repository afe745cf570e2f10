// The quick-connect dialog as the main window uses it: a session without a token, for one link
// type, prefilled from a session address. The dialog fills this in; a program without it leaves
// the application's prompt null, and an address then connects at once with its own values.
#pragma once

#include "common/strings.h"
#include "terminal/session/session_settings.h"

class IDvNewSessionPrompt {
  public:
    virtual ~IDvNewSessionPrompt() = default;
    // A new configuration (the caller owns it) with the address that describes it and the
    // final capture choice; null when the user cancelled or the entry was invalid.
    virtual IDvSessionConfig* Run(HWND owner, LinkType type, LPCWSTR text, bool* capture,
                                  IDvWideString* url) = 0;
};
