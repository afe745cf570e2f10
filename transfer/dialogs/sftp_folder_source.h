// IDvSftpFolderSource: the file list over a remote folder, read with an SFTP client on the
// session's SSH2 link ("/" separated paths). While the client exists the session holds its link,
// so that a link that closes meanwhile is torn down only after Close.
#pragma once

#include <vector>

#include "common/file_views/file_list.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "terminal/session/terminal_session.h"
#include "transfer/sftp/sftp_client.h"

struct IDvSftpFolderSource : IDvFileList {
    IDvTerminalSession* session = nullptr;
    IDvSftpClient* client = nullptr;  // owned
    IDvWideString home;               // the server's canonical "."; empty when unknown

    IDvSftpFolderSource();
    ~IDvSftpFolderSource() override;

    // Starts the client on the session's SSH2 link and opens the start folder (a leading "~" is
    // the login folder), else the home folder, else "/". False when there is no client.
    bool Open(IDvTerminalSession* terminalSession, LPCWSTR startFolder);
    // Closes the channel while the connection still has it open, drops the client and lets the
    // link go. Later loads fail at once.
    void Close();

    // The current folder's entries, sorted; a folder that cannot be listed tells the parent
    // with FLN_FOLDER_FAILED (no path) and drops the client when the channel or link is gone.
    int32_t LoadItems() override;
    bool IsFolder(LPCWSTR path) override;
    // A link entry whose target opens as a folder: its canonical path.
    bool ResolveLink(const IDvFileListItem* item, IDvWideString& out) override;

    // Adds the entries of a listing of the current folder, sorted, each name a single component
    // (any other is left out); a cut-short listing ends with a row that says so.
    void AddListing(const std::vector<IDvSftpEntry>& entries, bool cutShort);

  private:
    IDvSsh2Connection* connection_ = nullptr;
    bool holdsLink_ = false;
};
