/*
 * Queues control bytes and ends a transfer, for both directions. Callers change state and queue
 * bytes under the protocol lock, then release it and call Flush. Abort marks the failure and
 * queues the cancel bytes without posting an end, whereas Finish reports and posts it.
 */
#include "transfer/protocols/xmodem_transfer.h"

#include "net/link_events.h"
#include "terminal/screen/terminal_requests.h"

void IDvFileTransfer_XMODEM::SendControl(BYTE control) {
    lastControl_ = control;
    Queue(&control, 1);
}

void IDvFileTransfer_XMODEM::Flush() {
    LockProtocolServingMessages();
    IDvByteString pending = std::move(outbox_);
    UnlockProtocol();
    if (pending.length > 0) SendToLink(pending.Text(), pending.length);
}

void IDvFileTransfer_XMODEM::Abort(int reason) {
    result = reason;
    CloseFile();
    failed = 1;  // after the file's record is closed: the window's thread reads it on the flag
    const BYTE cancel[5] = {XMODEM_CAN, XMODEM_CAN, XMODEM_CAN, XMODEM_CAN, XMODEM_CAN};
    Queue(cancel, sizeof cancel);
}

void IDvFileTransfer_XMODEM::Finish() {
    if (finished_.exchange(true)) return;
    CloseFile();
    ReportProgress(false, true, result.load() == 0);
    PostFinished();
}

void IDvFileTransfer_XMODEM::OnLinkEvent(int code, LPARAM detail) {
    if (code != LINKEVT_STATE || detail != LINKSTATE_CLOSED) return;
    LockProtocolServingMessages();
    // Sampled before Abort sets failed, so a transfer that has already failed or finished does not
    // report an error again.
    const bool running = !finished_.load() && failed.load() == 0;
    if (running) Abort(TRANSFER_ABORTED);
    UnlockProtocol();
    Flush();
    if (running) FinishWithError(nullptr);
}

bool IDvFileTransfer_XMODEM::Cancel(uint8_t* waitForEnd) {
    *waitForEnd = 1;
    LockProtocolServingMessages();
    // An upload that has sent its EOT has already closed its file, so it is no longer cancelled
    // here and the result is false.
    const bool abort = HasOpenFile() && failed.load() == 0 && !finished_.load();
    if (abort) Abort(TRANSFER_ABORTED);
    UnlockProtocol();
    Flush();
    if (abort) SendRequest(TERMREQ_TRANSFER_CANCELLED, LPARAM(cookie));
    return abort;
}
