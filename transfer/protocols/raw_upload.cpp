/*
 * Sends one file's bytes to the link without any framing, from a worker thread. Start opens the
 * file and launches Run, which reads and sends block by block until the end or an error. Cancel
 * and a closed link first stop the worker, so they can close the file and report without racing
 * it. An error inside Run is only flagged, and the base class's timer reports it.
 */
#include "transfer/protocols/raw_upload.h"

#include <memory>

#include "net/link_events.h"
#include "platform/kernel.h"
#include "terminal/links/link_status.h"
#include "transfer/protocols/transfer_limits.h"

IDvFileTransfer_RAW::IDvFileTransfer_RAW(IDvTerminalSession* owner, LPCWSTR folder, LPCWSTR name) {
    Init(owner, folder, TRANSFER_OVERWRITE);
    fileName.Assign(name, -1);
    upload = 1;
    mode = TRANSFER_MODE_RAW;
}

IDvFileTransfer_RAW::~IDvFileTransfer_RAW() {
    // Both steps belong here, while OnReceive and the members used by the worker still exist.
    DetachReceiver();
    StopWorker();
}

bool IDvFileTransfer_RAW::Start(HWND progressWindow) {
    IDvFileTransfer::Start(progressWindow);
    ResetSpeedSamples();
    if (!OpenSourceFile()) {
        result = TRANSFER_READ_FAILED;
        failed = 1;
        stop_ = 1;
        CloseFile();
        return false;
    }
    ReportProgress(true, false, true);
    // Created suspended so that stop_ is cleared before Run first reads it.
    worker_ = CreateThread(nullptr, 0, WorkerMain, this, CREATE_SUSPENDED, nullptr);
    if (worker_ == nullptr) {
        result = TRANSFER_READ_FAILED;
        failed = 1;
        CloseFile();
        return false;
    }
    stop_ = 0;
    ResumeThread(worker_);
    return true;
}

DWORD IDvFileTransfer_RAW::WorkerMain(LPVOID self) {
    static_cast<IDvFileTransfer_RAW*>(self)->Run();
    return 0;
}

void IDvFileTransfer_RAW::Run() {
    std::unique_ptr<BYTE[]> buffer(new BYTE[kRawBlockBytes]);
    while (stop_.load() == 0) {
        DWORD read = 0;
        if (!ReadFromFile(buffer.get(), kRawBlockBytes, &read)) {
            result = TRANSFER_READ_FAILED;
            break;
        }
        // A successful read of no bytes is the end of the file.
        if (read == 0) {
            // Set before the closing report, so a link that closes from now on is not taken for a
            // failure.
            sentAll_ = true;
            CloseFile();
            PostFinished();
            return;
        }
        done += read;
        // A lost block would leave a hole in what the host received.
        if (SendToLink(buffer.get(), int(read)) != int(read)) {
            result = TRANSFER_ABORTED;
            break;
        }
        // Limits how often the worker waits for the window to take a report.
        if (GetTickCount() - progressTick > kProgressMilliseconds - 1) {
            progressTick = GetTickCount();
            ReportProgress(false, false, true);
        }
    }
    if (result.load() != 0) {
        stop_ = 1;
        CloseFile();
        // Last: the window's thread reports the failure from the file's record once it sees
        // the flag, so the record must be closed before.
        failed = 1;
    }
}

// May be called repeatedly, as the handle is null after the first time. Run looks at stop_ only
// between blocks, so a read or send under way is completed first.
void IDvFileTransfer_RAW::StopWorker() {
    stop_ = 1;
    if (worker_ == nullptr) return;
    WaitForLinkThread(worker_, INFINITE);
    CloseHandle(worker_);
    worker_ = nullptr;
}

int IDvFileTransfer_RAW::OnReceive(const BYTE*, int length) {
    // Claims everything received, so none of it reaches the terminal during the upload.
    return length;
}

void IDvFileTransfer_RAW::OnLinkEvent(int code, LPARAM detail) {
    if (code != LINKEVT_STATE || detail != LINKSTATE_CLOSED) return;
    StopWorker();
    // Checked after the worker has ended, when it can no longer change these flags.
    if (sentAll_.load() || failed.load() != 0) return;
    result = TRANSFER_CHANNEL_CLOSED;
    failed = 1;
    CloseFile();
    FinishWithError(nullptr);
}

bool IDvFileTransfer_RAW::Cancel(uint8_t* waitForEnd) {
    StopWorker();
    *waitForEnd = 0;
    // With the file already closed or a failure flagged, there is nothing left to cancel.
    if (!HasOpenFile() || failed.load() != 0) return false;
    // Comes before CloseFile, whose final report takes its ok flag from the result.
    result = TRANSFER_ABORTED;
    failed = 1;
    CloseFile();
    FinishWithError(nullptr);
    return true;
}
