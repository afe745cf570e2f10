// Holds the wait cursor for as long as it lives, then puts back the cursor it replaced.
#pragma once

#include "platform/user.h"

class IDvWaitCursor {
  public:
    IDvWaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~IDvWaitCursor() { SetCursor(previous_); }
    IDvWaitCursor(const IDvWaitCursor&) = delete;
    IDvWaitCursor& operator=(const IDvWaitCursor&) = delete;

  private:
    HCURSOR previous_;
};
