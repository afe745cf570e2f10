// The kernel object behind a file handle.
#pragma once

#include <memory>

#include "platform/files/unique_fd.h"
#include "platform/kernel/kernel_object.h"

namespace platform::files {

class DeviceFile : public KernelObject {
  public:
    DeviceFile(UniqueFd fd, DWORD access) : fd_(std::move(fd)), access_(access) {}
    int Fd() const { return fd_.Get(); }
    DWORD Access() const { return access_; }

  private:
    UniqueFd fd_;  // its open file description carries the handle's sharing locks
    DWORD access_;
};

// The file behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<DeviceFile> LookupFile(HANDLE handle);

}  // namespace platform::files
