// The terminal program's transfer dialogs: the upload and download dialogs and the SSH2 file
// browser, with their settings file in the options folder of the data home.
#pragma once

#include "app/settings/options.h"
#include "app/transfer_dialogs.h"
#include "common/strings.h"

class IDvProgramTransferDialogs : public IDvTransferDialogs {
  public:
    explicit IDvProgramTransferDialogs(const IDvOptions& options) : options_(options) {}

    void Open(WPARAM code, HWND owner, HWND* progressSlot, IDvTerminalSession& session, LPCWSTR folder,
              LPCWSTR text) override;
    // The main window's commands: no host request behind them.
    void Upload(HWND owner, HWND* progressSlot, IDvTerminalSession& session);
    void Download(HWND owner, HWND* progressSlot, IDvTerminalSession& session);
    // The SSH2 file browser.
    void Browse(HWND owner, HWND* progressSlot, IDvTerminalSession& session);

  private:
    // file.transfer.inx of the options folder.
    void SettingsPath(IDvWideString& out) const;

    const IDvOptions& options_;
};
