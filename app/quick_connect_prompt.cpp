#include "app/quick_connect_prompt.h"

#include "app/new_session_dialog.h"

IDvSessionConfig* IDvQuickConnectPrompt::Run(HWND owner, LinkType type, LPCWSTR text, bool* capture,
                                             IDvWideString* address) {
    IDvNewSessionDialog dialog(defaults_);
    IDvSessionConfig* config = dialog.Run(owner, type, text, capture && *capture);
    if (capture) *capture = dialog.CaptureChecked();
    if (address) address->Assign(dialog.url.Text(), dialog.url.length);
    return config;
}
