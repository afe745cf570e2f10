// Sharing modes between every handle of every process that uses the same device root.
//
// Each open handle holds shared open-file-description locks (F_OFD_SETLK) on a few bytes far
// beyond any real file data: one byte says "a handle reads", one "a handle writes", and one
// per sharing mode it refuses ("denies readers", "denies writers", "denies deletion"). A new
// handle tests the bytes that conflict with it and then takes its own; the test and the take
// happen under an exclusive lock of the device root folder, so two openers never both pass.
// The locks belong to the handle's open file description: they end when the handle is
// closed, and with the process when it dies.
#pragma once

#include "platform/types.h"

namespace platform::files {

// Takes the locks of a new handle on `fd` (opened for reading), or returns
// ERROR_SHARING_VIOLATION when an existing handle conflicts.
DWORD AcquireShareLocks(int fd, DWORD access, DWORD shareMode);
// ERROR_SHARING_VIOLATION while some handle of the file refuses deletion; `fd` is any
// descriptor of the file.
DWORD CheckDeletable(int fd);

// The exclusive lock under which sharing decisions are made, held for a scope.
class ShareDecision {
  public:
    ShareDecision();
    ~ShareDecision();
    ShareDecision(const ShareDecision&) = delete;
    ShareDecision& operator=(const ShareDecision&) = delete;

  private:
    int fd_;
};

}  // namespace platform::files
