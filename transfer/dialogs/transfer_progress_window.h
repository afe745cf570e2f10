// The modal window that runs a file transfer: folder, current file, progress, time left and
// status, the abort key, the transfer's timer and link events. While it runs the transfer is
// attached to the session's screen, so that received bytes reach the transfer first, and a
// Telnet link is switched to binary mode; both are undone when it detaches.
#pragma once

#include "common/settings/grid_dialog.h"
#include "terminal/screen/transfer_receiver.h"
#include "transfer/protocols/file_transfer.h"

// The soft keys: the transfer mode's name (5, does nothing) and "Abort" (2).
constexpr UINT kTransferProgressMenuBar = 1015;
// Right-key states.
enum : int { PROGRESS_KEY_ABORT = 0, PROGRESS_KEY_ABORTING = 1, PROGRESS_KEY_CLOSE = 2 };

class IDvTransferProgressWindow : public IDvGridDialog {
  public:
    // progressSlot: the caller's variable that holds this window's handle while it exists
    // (may be null).
    explicit IDvTransferProgressWindow(HWND* progressSlot);
    // Deletes the transfer.
    ~IDvTransferProgressWindow() override;

    // Takes the transfer (deleted with the window) and runs it; true when it finished.
    bool Run(HWND owner, IDvFileTransfer* transfer);

    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnInitDialog() override;
    void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    int KeyState() const { return keyState_; }

  private:
    void SetButtonState(int state);
    void OnTransferRequest(WPARAM code, LPARAM record);
    // Replaces the item's text when it differs; repaints only that item.
    void UpdateItem(IDvPropertyGridItem* item, LPCWSTR text);
    void Detach();

    IDvFileTransfer* transfer_ = nullptr;
    IDvTransferReceiver* attached_ = nullptr;  // the screen's transfer slot points here
    IDvPropertyGridItem* fileItem_ = nullptr;
    IDvPropertyGridItem* progressItem_ = nullptr;
    IDvPropertyGridItem* timeItem_ = nullptr;
    IDvPropertyGridItem* statusItem_ = nullptr;
    HWND* progressSlot_ = nullptr;
    bool savedBinary_ = false;
    bool attachedToScreen_ = false;
    int keyState_ = PROGRESS_KEY_ABORT;
};

// Runs the transfer (taken, deleted at the end) in a progress window; one that finished is
// announced by the completion notice and the options' completion sound. True when it finished.
bool RunTransferWithProgress(HWND owner, IDvFileTransfer* transfer, HWND* progressSlot);
