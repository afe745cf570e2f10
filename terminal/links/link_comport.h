// The link over a serial port of the device ("COMn:"): opens and configures the port from its
// options, prints the settings into the terminal, reads on one receive thread woken by the
// port's receive-character event and writes synchronously.
//
// Threads: Open, Close, Send, SendBreak and the destructor run on the UI thread; the receive
// thread reads through a handle of its own to the same port, so that closing the link's handle
// never leaves it with a handle number that may be reused. Clearing the event mask ends its
// wait; the thread sets the mask again only under the lock that Close clears it under, so a
// close is never undone.
#pragma once

#include <mutex>

#include "terminal/links/link.h"
#include "terminal/links/link_options_comport.h"

// How long the destructor waits for the receive thread before waiting on without a limit.
constexpr DWORD kComLinkStopWaitMs = 2100;

class IDvLink_COMPORT : public IDvLink {
  public:
    ~IDvLink_COMPORT() override;

    bool Open(IDvLinkOptions* options) override;
    void Close(int reason) override;
    int Send(const BYTE* data, int length) override;
    bool SendBreak() override;
    bool IsConnected() override;
    bool IsOpen() override;
    IDvLinkOptions* GetOptions() override;
    void GetDescription(IDvWideString* text) override;

  private:
    // Opens "COMn:" and configures it, printing the settings; false when it cannot be opened.
    bool OpenPort();
    void ShowSettings();
    void Configure();
    void ShowWarning(DWORD error);
    void ShowLine(const char* text);
    int Report(int code, LPARAM detail);
    // Sets the receive mask unless the link is closing; false when it is.
    bool ArmReceive(HANDLE port);
    // Clears the mask (ending the receive thread's wait) and closes the link's handle.
    void ClosePort();
    static DWORD ThreadMain(LPVOID link);
    void Receive();

    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE receivePort_ = INVALID_HANDLE_VALUE;  // the receive thread's; it closes it
    HANDLE thread_ = nullptr;
    IDvLinkOptions_COMPORT* options_ = nullptr;  // owned
    char portText_[16] = {};                     // "COMn" for the status lines
    std::mutex maskLock_;
    bool closing_ = false;  // under maskLock_
};
