// The factories the upload and download dialogs create transfers with.
#pragma once

#include "common/strings.h"
#include "transfer/protocols/file_transfer.h"

// SCP (mode 1), ZMODEM (2), XMODEM (3) and XMODEM-1K (4) of the first listed file, raw data
// (5) of the first listed file. Null without a session, for another mode, or when the mode's
// own factory refuses (SCP without an SSH2 link).
IDvFileTransfer* CreateUploadTransfer(IDvTerminalSession* session, int mode, LPCWSTR localFolder,
                                      const IDvStringArray& files, LPCWSTR remotePath);
// SCP of the listed remote paths (1), ZMODEM with the flags (2), XMODEM into the first listed
// file name (3 and 4: one class receives both block sizes).
IDvFileTransfer* CreateDownloadTransfer(IDvTerminalSession* session, int mode, uint8_t flags,
                                        LPCWSTR localFolder, const IDvStringArray& files);
