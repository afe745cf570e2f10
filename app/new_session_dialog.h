// IDvNewSessionDialog: quick connect, a session without a token. One small page of the property
// grid for one link type, prefilled from the session defaults and optionally from a session
// address, with the "Start session data capture" check box; Connect builds the session
// configuration from the defaults and what was entered, and the address that describes it.
#pragma once

#include "app/settings/session_defaults.h"
#include "common/settings/grid_dialog.h"
#include "net/url.h"
#include "terminal/session/session_settings.h"

// The grid item of the capture check box; the caller reads it after Run.
constexpr int32_t kStartCaptureItem = 6401;

struct IDvNewSessionDialog : IDvGridDialog {
    IDvWideString url;  // the address built on Connect, without a password

    explicit IDvNewSessionDialog(IDvSessionDefaults& sessionDefaults) : defaults(sessionDefaults) {}

    // A new configuration (the caller owns it), or null when cancelled or invalid (an empty
    // host or dial number shows error 2301 after the dialog has closed).
    IDvSessionConfig* Run(HWND owner, LinkType type, LPCWSTR text, bool capture);
    // The final state of the capture check box.
    bool CaptureChecked();

    void OnInitDialog() override;
    void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) override;
    void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  private:
    IDvPropertyGridItem* Item(int32_t id);
    void Prefill();
    void PrefillComPort(const IDvUrl& address);
    IDvSessionConfig* Build();
    // The session address in the item; an empty host shows error 2301 and gives false.
    bool ReadDestination(int32_t id, IDvUrl& address);
    IDvSessionConfig* BuildTcpIp(IDvSessionConfig* config);
    IDvSessionConfig* BuildComPort(IDvSessionConfig* config);
    IDvSessionConfig* BuildModem(IDvSessionConfig* config);
    // The address's credentials, with the password of the initial address while the typed
    // address still names its user and host.
    void ApplyCredentials(IDvSessionConfig& config, IDvUrl& address) const;

    IDvSessionDefaults& defaults;
    LinkType type_ = LINK_NONE;
    LPCWSTR initial_ = nullptr;
    bool capture_ = false;
    IDvUrl initialAddress_;  // its password is never shown in the page
};
