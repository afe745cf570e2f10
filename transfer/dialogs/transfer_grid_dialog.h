// What the upload and download dialogs share: the session and host request they open for, the
// mode item, the transfer OK makes, the checks before it, and running that transfer.
#pragma once

#include "common/settings/grid_dialog.h"
#include "transfer/dialogs/transfer_settings.h"
#include "transfer/protocols/file_transfer.h"

struct IDvTransferGridDialog : IDvGridDialog {
    IDvTerminalSession* session = nullptr;
    // The host's transfer request: its remote folder presets the dialog's; null without one.
    LPCWSTR requestFolder = nullptr;
    IDvFileTransfer* transfer = nullptr;  // the result; the caller takes it
    IDvTransferSettings* settings = nullptr;

    // IDOK goes to OnOK; the other commands end the dialog as the base does.
    void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    virtual void OnOK() = 0;
    // Shows the items the selected mode uses.
    virtual void UpdateItems() = 0;
    void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) override;

  protected:
    int SelectedMode() const;
    // Commits the editor; then ends the dialog when the link is gone, or warns when the mode
    // needs an SSH2 session it does not have. True when OK may go on.
    bool MayTransfer(int mode);
    // The mode choice filled and preselected (the stored name, then a host request) and the
    // remote folder item preset.
    void PresetModeAndFolder(const int* modes, int count, LPCWSTR settingsElement,
                             IDvPropertyGridItem* folderItem);

    IDvPropertyGridItem* modeItem_ = nullptr;
};

// Runs the dialog (session, request and settings set); a transfer it created runs in the
// progress window, its handle in `progressSlot` meanwhile, and a finished one is announced.
void RunTransferGridDialog(IDvTransferGridDialog& dialog, HWND owner, HWND* progressSlot);
