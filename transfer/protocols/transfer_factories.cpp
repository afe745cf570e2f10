/*
 * Maps a transfer mode to a new transfer object, with one function for sending and one for
 * receiving. Each checks the session first and then picks the class by mode. Neither calls Start;
 * that is left to the caller, who must also expect null.
 */
#include "transfer/protocols/transfer_factories.h"

#include "transfer/protocols/raw_upload.h"
#include "transfer/protocols/scp_download.h"
#include "transfer/protocols/scp_upload.h"
#include "transfer/protocols/xmodem_download.h"
#include "transfer/protocols/xmodem_upload.h"
#include "transfer/protocols/zmodem_download.h"
#include "transfer/protocols/zmodem_upload.h"

IDvFileTransfer* CreateUploadTransfer(IDvTerminalSession* session, int mode, LPCWSTR localFolder,
                                      const IDvStringArray& files, LPCWSTR remotePath) {
    if (session == nullptr) return nullptr;
    // Guards the reads of items[0]: an empty list gives null for XMODEM and raw data, which send a
    // single file. SCP and ZMODEM are handed the whole list and do not use this flag.
    const bool one = files.count > 0;
    switch (mode) {
        case TRANSFER_MODE_SCP:
            return IDvFileTransfer_SCP_UP::Create(session, localFolder, remotePath, files);
        case TRANSFER_MODE_ZMODEM:
            return new IDvFileTransfer_ZMODEM_UP(session, localFolder, files);
        case TRANSFER_MODE_XMODEM:
        case TRANSFER_MODE_XMODEM_1K:
            return one ? new IDvFileTransfer_XMODEM_UP(session, localFolder, files.items[0],
                                                       mode == TRANSFER_MODE_XMODEM_1K)
                       : nullptr;
        case TRANSFER_MODE_RAW:
            return one ? new IDvFileTransfer_RAW(session, localFolder, files.items[0]) : nullptr;
        default:
            return nullptr;
    }
}

IDvFileTransfer* CreateDownloadTransfer(IDvTerminalSession* session, int mode, uint8_t flags,
                                        LPCWSTR localFolder, const IDvStringArray& files) {
    if (session == nullptr) return nullptr;
    switch (mode) {
        case TRANSFER_MODE_SCP:
            return IDvFileTransfer_SCP_DN::Create(session, localFolder, flags, files);
        case TRANSFER_MODE_ZMODEM:
            return new IDvFileTransfer_ZMODEM_DN(session, flags, localFolder);
        case TRANSFER_MODE_XMODEM:
        case TRANSFER_MODE_XMODEM_1K:
            // The block size in the mode is not passed on, because the receiver learns it from the
            // first byte of each block.
            return files.count > 0 ? new IDvFileTransfer_XMODEM_DN(session, localFolder, files.items[0])
                                   : nullptr;
        default:
            return nullptr;
    }
}
