// The base of every file transfer (raw upload, SCP, ZMODEM, XMODEM): the session link it sends
// through, the local file, byte counts, speed samples and the outcome, and the progress, status
// and failure requests it sends to the progress window.
//
// Threads: OnReceive runs on the link's receive thread (entered through Receive), OnTimer,
// OnLinkEvent and Cancel on the UI thread, and worker-thread transfers report progress from
// their own threads. The file handle is guarded by the file lock, which is never held while a
// request goes to the window. The owner detaches the transfer from the receive path with
// DetachReceiver before deleting it; that waits, serving sent messages, for a receive call in
// progress to return.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/strings.h"
#include "net/link_events.h"
#include "platform/kernel.h"
#include "platform/types.h"
#include "terminal/screen/transfer_receiver.h"

class IDvTerminalSession;
class IDvLink;

enum TransferMode : int {
    TRANSFER_MODE_SCP = 1,
    TRANSFER_MODE_ZMODEM = 2,
    TRANSFER_MODE_XMODEM = 3,
    TRANSFER_MODE_XMODEM_1K = 4,
    TRANSFER_MODE_RAW = 5,
};

// Win32 error numbers that name a transfer's outcome.
enum TransferResult : int {
    TRANSFER_OK = 0,
    TRANSFER_FILE_NOT_FOUND = 2,
    TRANSFER_BAD_COMMAND_FORMAT = 11,
    TRANSFER_INVALID_COMMAND = 22,
    TRANSFER_CRC_FAILED = 23,
    TRANSFER_WRITE_FAILED = 29,
    TRANSFER_READ_FAILED = 30,
    TRANSFER_UNEXPECTED_RESPONSE = 58,
    TRANSFER_SEEK_FAILED = 132,
    TRANSFER_ABORTED = 995,
    TRANSFER_CHANNEL_CLOSED = 1226,
    TRANSFER_TOO_MANY_TIMEOUTS = 1460,
};

// Option bit: replace existing local files (else resume into them).
constexpr uint8_t TRANSFER_OVERWRITE = 0x02;

// The display name of a mode ("ZModem"...), or the empty text.
LPCWSTR GetTransferModeName(int mode);
// The text of a result number, or null for one without a text (0 among them).
LPCWSTR GetTransferResultText(int result);

// TERMREQ_TRANSFER_STATUS: the progress record without its last field, zeroed except the
// status text and the cookie. Valid only during the sent request.
struct IDvTransferStatus {
    uint8_t upload;
    uint8_t newFile;
    uint8_t fileFinished;
    uint8_t ok;
    const WCHAR* fileName;
    const WCHAR* sizeText;
    const WCHAR* timeText;
    const WCHAR* statusText;
    int32_t percent;
    int32_t cookie;  // in and out: the window writes one into the first progress record
};

// TERMREQ_TRANSFER_PROGRESS, filled, with an empty status text.
struct IDvTransferReport : IDvTransferStatus {
    int32_t totalLow;
};

class IDvFileTransfer : public IDvTransferReceiver {
  public:
    IDvFileTransfer();
    IDvFileTransfer(const IDvFileTransfer&) = delete;
    IDvFileTransfer& operator=(const IDvFileTransfer&) = delete;

    // Remembers the window, clears the time-out count and the failed flag; subclasses begin.
    virtual bool Start(HWND progressWindow);
    // Bytes of a received block consumed; the rest goes to the terminal.
    virtual int OnReceive(const BYTE* data, int length) = 0;
    // Link events handed on by the progress window.
    virtual void OnLinkEvent(int code, LPARAM detail) = 0;
    // After 5 seconds without progress.
    virtual void OnTimeout() = 0;
    // The user cancels. *waitForEnd tells the window to wait for the transfer's end.
    virtual bool Cancel(uint8_t* waitForEnd) = 0;
    virtual ~IDvFileTransfer();

    void Init(IDvTerminalSession* session, LPCWSTR localFolder, uint8_t flags);

    // The receive path's entry: OnReceive unless detached (then nothing is consumed).
    int Receive(const BYTE* data, int length) override;
    // No further receive calls; returns once none is running. Sent messages are served while
    // it waits, so a receive call blocked in a request to this thread's window can end.
    void DetachReceiver();

    // Called by the progress window every 1500 ms.
    void OnTimer();

    // ---- state (read by the progress window and the tests)
    IDvTerminalSession* session = nullptr;
    IDvLink** linkSlot = nullptr;
    std::atomic<HWND> window = nullptr;
    int32_t codePage = 0;
    uint8_t options = 0;
    uint32_t progressTick = 0;
    std::atomic<int> result = 0;
    std::atomic<int> timeouts = 0;
    uint8_t upload = 0;
    int mode = 0;
    IDvWideString localFolder;
    IDvWideString remotePath;
    IDvWideString fileName;
    std::atomic<int64_t> done = 0;
    std::atomic<int64_t> total = -1;
    int32_t cookie = 0;
    std::atomic<uint8_t> failed = 0;

  protected:
    // Brackets a call on a link or connect thread: EnterReceive marks the transfer busy and
    // says whether it may still be entered; LeaveReceive must follow either way.
    bool EnterReceive();
    void LeaveReceive();

    struct Sample {
        uint32_t tick;
        int64_t bytes;
    };

    // Sends through the link in the slot; -1 without one.
    int SendToLink(const void* data, int length);
    bool HasOpenFile();
    // Opens localFolder\fileName for reading; total = its size.
    bool OpenSourceFile();
    // Something (a file or a folder) is at localFolder\fileName already.
    bool TargetFileExists();
    // Opens localFolder\fileName for writing, replacing or resuming by the overwrite option.
    bool OpenTargetFile();
    // A final progress report when a file is open, then closes it and clears the counts.
    void CloseFile();
    // The same with the report's ok flag given.
    void CloseFileAs(bool ok);
    // Under the file lock; false without an open file or on a short read or write.
    bool ReadFromFile(void* buffer, DWORD size, DWORD* read);
    bool WriteToFile(const void* data, DWORD size);
    bool SeekFile(int64_t position);
    // Sets the file's last-write and last-access times (Unix seconds).
    bool SetFileTimes(uint32_t modified, uint32_t accessed);
    // The open file's last-write and last-access times (Unix seconds, modulo 2^32).
    bool GetFileTimes(uint32_t* modified, uint32_t* accessed);

    void ReportProgress(bool newFile, bool fileFinished, bool ok);
    void ReportStatus(LPCWSTR text);
    void FinishWithError(LPCWSTR text);
    // Posts TERMREQ_TRANSFER_FINISHED.
    void PostFinished();
    // Sends a request to the window (nothing without one).
    LRESULT SendRequest(WPARAM code, LPARAM record);

    // The protocol state of transfers that run on more than one thread. Link threads take it
    // plainly; the UI thread takes it while serving sent messages, since a holder may be
    // waiting for the window's answer to a request. Recursive.
    void LockProtocol() { EnterCriticalSection(&protocolLock_); }
    void LockProtocolServingMessages();
    void UnlockProtocol();

    void ResetSpeedSamples();
    // The current sample's time becomes now (the host is still talking).
    void TouchSpeedSample();
    void TakeSpeedSample();
    int64_t Speed() const;

    Sample current_{};
    Sample samples_[5]{};

  private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    CRITICAL_SECTION fileLock_;
    CRITICAL_SECTION sampleLock_;
    CRITICAL_SECTION protocolLock_;
    std::atomic<int> busy_ = 0;
    std::atomic<bool> detached_ = false;
    HANDLE unlocked_ = nullptr;  // auto reset: the protocol lock was let go
    HANDLE idle_ = nullptr;      // set when the last receive call after detaching returns
    std::atomic<bool> failureReported_ = false;
};
