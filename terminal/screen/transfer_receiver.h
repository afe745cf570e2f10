// What the screen's receive path sees of a running file transfer: it offers each received block
// before the terminal does, and the transfer says how many leading bytes it consumed.
#pragma once

#include "platform/types.h"

class IDvTransferReceiver {
  public:
    // Called on the link's receive thread; returns the bytes consumed (the rest goes on to the
    // terminal).
    virtual int Receive(const BYTE* data, int length) = 0;

  protected:
    ~IDvTransferReceiver() = default;
};
