// Quick connect as the main window uses it: the new-session dialog run for one link type, with
// the capture choice and the address to keep read back from it.
#pragma once

#include "app/new_session_prompt.h"
#include "app/settings/session_defaults.h"

class IDvQuickConnectPrompt : public IDvNewSessionPrompt {
  public:
    explicit IDvQuickConnectPrompt(IDvSessionDefaults& sessionDefaults) : defaults_(sessionDefaults) {}
    IDvSessionConfig* Run(HWND owner, LinkType type, LPCWSTR text, bool* capture,
                          IDvWideString* url) override;

  private:
    IDvSessionDefaults& defaults_;
};
