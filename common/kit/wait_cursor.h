// The wait cursor for the length of a scope; the previous cursor comes back at its end.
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
