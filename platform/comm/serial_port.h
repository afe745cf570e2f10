// The kernel object behind a COMn: handle: one host serial device in raw mode, with the
// platform's device control block, time-outs and event mask (platform/comm.h gives the rules).
// The telephony layer drives its modems through the same object.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/comm.h"
#include "platform/files/stream_device.h"
#include "platform/files/unique_fd.h"

namespace platform::comm {

// The highest n of a "COMn:" name.
constexpr unsigned kMaxPortNumber = 255;

// Host path of COMn: the registry's "COMn" value, else /dev/ttyS<n-1>.
std::string HostDeviceOfPort(unsigned number);

class SerialPort : public files::StreamDevice {
  public:
    // Opens the device in raw mode at 9600 bits per second, 8 data bits, no parity, one stop bit,
    // DTR and RTS on. Null with *error set when it cannot be opened or is already open here.
    static std::shared_ptr<SerialPort> Open(const std::string& hostPath, DWORD access, DWORD* error);
    ~SerialPort() override;

    BOOL Read(void* buffer, DWORD toRead, DWORD* read) override;
    BOOL Write(const void* buffer, DWORD toWrite, DWORD* written) override;

    // Each returns an error number (ERROR_SUCCESS when done).
    DWORD GetState(DCB* dcb);
    DWORD SetState(const DCB& dcb);
    DWORD GetTimeouts(COMMTIMEOUTS* timeouts);
    DWORD SetTimeouts(const COMMTIMEOUTS& timeouts);
    DWORD SetMask(DWORD mask);
    DWORD GetMask(DWORD* mask);
    DWORD WaitEvent(DWORD* events);
    DWORD Purge(DWORD flags);
    DWORD Escape(DWORD function);

    // The host descriptor, for the telephony layer's own waits on the modem.
    int HostFd() const { return fd_.Get(); }
    // Bytes the telephony layer read with a modem's answer that belong to the call's data: the
    // next reads return them first, and they are an EV_RXCHAR event. A receive purge drops them.
    void PutBack(const char* bytes, size_t n);

  private:
    SerialPort(files::UniqueFd fd, files::UniqueFd wake, std::string path, DWORD access, const DCB& dcb);
    // Wakes every thread blocked in the port's calls, so that it re-reads the port's state.
    void Wake();
    void DrainWake();
    bool HungUp();
    // Polls the device for `events` and the wake descriptor; returns the device's revents, 0 on
    // a time-out or a wake. deadlineMs 0: no limit.
    short PollDevice(short events, uint64_t deadlineMs);

    const files::UniqueFd fd_;
    const files::UniqueFd wake_;  // an eventfd written by SetMask and Purge
    const std::string path_;
    const DWORD access_;
    std::mutex lock_;
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};
    DWORD mask_ = 0;
    uint64_t maskChanges_ = 0;
    uint64_t readAborts_ = 0;
    uint64_t writeAborts_ = 0;
    std::string putBack_;
};

}  // namespace platform::comm
