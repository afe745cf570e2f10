// IDvRemoteFileBrowser: the full-screen SSH2 file browser. It lists a remote folder over SFTP,
// walks the remote folders and lets the user check entries; the left key downloads the checked
// entries by SCP into a chosen local folder, or with nothing checked uploads local files into
// the shown folder. The transfer it makes runs in the progress window.
#pragma once

#include "common/file_views/file_list_page.h"
#include "common/kit/dialog.h"
#include "platform/shell.h"
#include "transfer/dialogs/sftp_folder_source.h"
#include "transfer/dialogs/transfer_settings.h"
#include "transfer/protocols/file_transfer.h"

struct IDvRemoteFileBrowser : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};
    IDvTerminalSession* session = nullptr;
    IDvFileTransfer* transfer = nullptr;  // the result; the caller takes it
    IDvSftpFolderSource source;
    IDvTransferSettings* settings = nullptr;

    // Runs the dialog over the opened source; the end code (1 when a transfer was made).
    INT_PTR Run(HWND owner);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The names the checked entries are requested by: the current folder with "/", less the
    // home folder and its "/" when it begins with them, then each entry's name.
    void CheckedRequests(IDvStringArray& out) const;

  private:
    void Open(HWND hwnd);
    void OnInitMenuPopup(HMENU menu);
    void UpdateLeftKey();
    bool Upload();
    bool Download();

    IDvFileListPage page_;
};

// Where the browser starts: the screen's remote folder, else the last remote folder used.
void GetRemoteBrowserStart(IDvTerminalSession& session, IDvTransferSettings& settings, IDvWideString& out);

// Runs the browser for a connected SSH2 session: the start folder is the screen's remote
// folder, else the last one used; a server without SFTP gets a message and no browser. A
// transfer the browser made runs in the progress window (its handle in `progressSlot`
// meanwhile) and a finished one is announced. `settingsPath`: file.transfer.inx.
void RunRemoteFileBrowser(HWND owner, HWND* progressSlot, IDvTerminalSession& session, LPCWSTR settingsPath);
