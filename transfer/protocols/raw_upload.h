// Raw upload: the bytes of one local file sent through the session link unchanged, as if
// typed, by a worker thread. While it runs everything the host sends is swallowed.
#pragma once

#include <atomic>

#include "transfer/protocols/file_transfer.h"

class IDvFileTransfer_RAW : public IDvFileTransfer {
  public:
    IDvFileTransfer_RAW(IDvTerminalSession* session, LPCWSTR localFolder, LPCWSTR fileName);
    // Stops the worker (waiting for it to end) before anything is freed.
    ~IDvFileTransfer_RAW() override;

    // False with the failed flag set when the file cannot be read (the timer reports it).
    bool Start(HWND progressWindow) override;
    int OnReceive(const BYTE* data, int length) override;
    // LINKSTATE_CLOSED: finished when the whole file was sent, else failed (1226).
    void OnLinkEvent(int code, LPARAM detail) override;
    void OnTimeout() override {}
    bool Cancel(uint8_t* waitForEnd) override;

  private:
    static DWORD WorkerMain(LPVOID self);
    void Run();
    // Stop flag, then waits for the worker while serving sent messages (it may be inside a
    // progress report to this thread's window).
    void StopWorker();

    HANDLE worker_ = nullptr;
    std::atomic<uint8_t> stop_ = 1;
    std::atomic<bool> sentAll_ = false;
};
