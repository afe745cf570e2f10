// The modem link: makes or answers a data call through the telephony line calls. A line-event
// thread initialises telephony, finds the line device, dials (or waits for a call and answers
// it), follows the call's state messages, redials a busy line and explains disconnects; once
// connected it takes the call's serial handle, which a data thread reads like a COM port.
// Progress texts go straight into the terminal.
//
// Threads: Open, Close, Send, SendBreak and the destructor run on the UI thread; every line
// call runs on the line-event thread (and in the destructor's full close, after that thread has
// ended). The data handle is shared by Send (UI) and the full close (line-event thread) under
// dataLock_; the data thread reads through a handle of its own. Clearing the data handle's
// event mask ends the data thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/tapi.h"
#include "terminal/links/link.h"
#include "terminal/links/link_options_tapi.h"

// A busy line is dialled this many times in all.
constexpr int kTapiMaxDialAttempts = 10;

// Called for each usable modem device; returning 0 ends the enumeration.
using ModemDeviceCallback = int (*)(LPCWSTR name, DWORD deviceId, void* user);

class IDvLink_TAPI : public IDvLink {
  public:
    IDvLink_TAPI();
    ~IDvLink_TAPI() override;

    bool Open(IDvLinkOptions* options) override;
    void Close(int reason) override;
    int Send(const BYTE* data, int length) override;
    bool SendBreak() override;
    bool IsConnected() override;
    bool IsOpen() override;
    IDvLinkOptions* GetOptions() override;
    void GetDescription(IDvWideString* text) override;

    // The usable modem devices for the settings pages; the number reported, -1 when telephony
    // cannot be initialised.
    static int EnumerateModemDevices(ModemDeviceCallback callback, void* user);

  private:
    enum class Next { Continue, End };

    static DWORD LineThreadMain(LPVOID link);
    static DWORD DataThreadMain(LPVOID link);
    void RunLine();
    void RunData();
    bool Initialize();
    // Finds the device to use; false when there is none.
    bool FindDevice();
    // Opens the line and dials or starts waiting for a call; false (after printing why) when
    // that fails.
    bool StartCall();
    Next Dial();
    Next Handle(const LINEMESSAGE& message);
    Next OnCallState(DWORD state, DWORD detail, HCALL call);
    Next Answer(HCALL call);
    Next StartData();
    void ShowCallerInfo(bool force);
    void ShowDisconnect(DWORD mode);
    // Drops the call, closes the data side, the line and telephony. The busy redial keeps the
    // dial attempts.
    void FullClose(bool keepAttempts = false);
    void Show(const std::string& text);
    bool Answering() const;

    std::atomic<HLINEAPP> app_{nullptr};
    HLINE line_ = nullptr;
    HCALL call_ = nullptr;
    DWORD device_ = 0;
    DWORD deviceCount_ = 0;
    DWORD apiVersion_ = TAPI_VERSION_3_0;
    std::mutex dataLock_;
    HANDLE data_ = INVALID_HANDLE_VALUE;  // under dataLock_
    HANDLE dataReader_ = INVALID_HANDLE_VALUE;  // the data thread's own handle; it closes it
    HANDLE lineThread_ = nullptr;
    std::atomic<HANDLE> dataThread_{nullptr};
    HANDLE stopEvent_ = nullptr;
    HANDLE tapiEvent_ = nullptr;
    int dialAttempts_ = 0;
    bool callerShown_ = false;
    std::atomic<bool> closing_{false};
    IDvLinkOptions_TAPI* options_ = nullptr;  // owned
};
