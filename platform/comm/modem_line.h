// One open telephony line: a Hayes-compatible modem on a serial device, with at most one call.
// A worker thread owns the modem's command side: it writes the commands that the line calls
// queue, reads the modem's answers, watches the carrier of a connected call and posts the
// line's messages to its instance. platform/tapi.h describes what the modem is told and how its
// answers map to call states.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/comm/line_app.h"
#include "platform/comm/modem_reply.h"
#include "platform/comm/serial_port.h"
#include "platform/files/unique_fd.h"
#include "platform/kernel/handle_map.h"

namespace platform::comm {

class ModemLine;

// What an HCALL stands for: a call of a line, by the call's serial number on that line.
struct CallRef {
    std::weak_ptr<ModemLine> line;
    uint32_t serial;
};
HandleMap<CallRef>& CallTable();

class ModemLine : public std::enable_shared_from_this<ModemLine> {
  public:
    // Opens the device's modem and resets it. LINEERR_ALLOCATED when the device is in use.
    static LONG Open(std::shared_ptr<LineApp> app, DWORD deviceId, DWORD privileges, DWORD_PTR instance,
                     std::shared_ptr<ModemLine>* line);
    ~ModemLine();

    // Starts the worker; `handle` is the line's HLINE value for its messages.
    void Start(uintptr_t handle);
    // Hangs up a call in progress, ends the worker and closes the device.
    void Close();
    void SetStatusMessages(DWORD lineStates);
    LONG MakeCall(const std::u16string& address, HCALL* call);
    LONG Answer(uint32_t serial);
    LONG Drop(uint32_t serial);
    void Deallocate(uint32_t serial);
    LONG GetCallInfo(uint32_t serial, LINECALLINFO* info);
    LONG GetDataHandle(uint32_t serial, VARSTRING* id);
    const std::shared_ptr<LineApp>& App() const { return app_; }

  private:
    enum class CallState { None, Offering, Dialing, Answering, Connected, Ended };
    enum class Command { Dial, Answer, Drop, Stop };
    struct Request {
        Command command;
        LONG request;
        std::string argument;
        uint32_t serial = 0;  // a drop: the call it hangs up
    };

    ModemLine(std::shared_ptr<LineApp> app, DWORD deviceId, DWORD privileges, DWORD_PTR instance,
              std::shared_ptr<SerialPort> port, files::UniqueFd wake);
    void Queue(Request request);
    void Run();
    void Execute(const Request& request);
    // Hands received command-mode bytes to the answer lines; what follows a CONNECT goes back
    // to the port as the call's first data.
    void OnModemBytes(const char* bytes, size_t n);
    // True when the answer connected the call (the caller then posts the connected state).
    bool OnReply(const std::string& line);
    void OnHangUp();
    // Ends the call attempt or the connection with the modem back in command mode.
    void HangUp();
    void SendCommand(const std::string& command);
    // Reads answer lines until one of `ends` (or a time-out); command mode only.
    void AwaitReply(const char* end, uint64_t milliseconds);
    void SetCarrierWatch(bool on);
    // Called with lock_ held.
    void NewCall(CallState state);
    void PostCallState(DWORD state, DWORD detail, DWORD privilege = 0);
    void PostLine(DWORD message, DWORD param1);

    const std::shared_ptr<LineApp> app_;
    const DWORD deviceId_;
    const DWORD privileges_;
    const DWORD_PTR instance_;
    const std::shared_ptr<SerialPort> port_;
    const files::UniqueFd wake_;  // eventfd that wakes the worker for a queued request
    uintptr_t handle_ = 0;
    std::thread worker_;
    ModemReplyReader reader_;  // worker only
    std::string leftover_;     // worker only: bytes read after the answer AwaitReply waited for
    bool dead_ = false;        // worker only: the device hung up with no call

    std::mutex lock_;
    std::deque<Request> requests_;
    DWORD statusMessages_ = 0;
    CallState state_ = CallState::None;
    uint32_t serial_ = 0;       // the current call's serial, 0 when none
    uintptr_t callHandle_ = 0;  // its HCALL
    uint64_t deadlineMs_ = 0;   // when a dial or answer gives up; 0 when none is pending
    DWORD rate_ = 0;
    std::u16string callerNumber_;
    std::u16string callerName_;
};

}  // namespace platform::comm
