// The upload and download dialogs as the terminal-screen host opens them when the host computer
// asks for a transfer. The transfer dialogs fill this in; a program without them leaves the
// host's pointer null, and such requests are dropped.
#pragma once

#include "platform/types.h"

class IDvTerminalSession;

class IDvTransferDialogs {
  public:
    virtual ~IDvTransferDialogs() = default;
    // code: TERMREQ_UPLOAD_REQUEST or TERMREQ_DOWNLOAD_REQUEST. progressSlot is where the
    // progress window keeps its handle while it is open.
    virtual void Open(WPARAM code, HWND owner, HWND* progressSlot, IDvTerminalSession& session,
                      LPCWSTR folder, LPCWSTR text) = 0;
};
