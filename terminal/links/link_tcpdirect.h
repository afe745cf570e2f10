// The raw TCP link: the bytes of the session go over the socket unchanged, both ways.
#pragma once

#include "terminal/links/link_tcp.h"

class IDvLink_TCPDIRECT : public IDvLink_TCP {
  public:
    IDvLink_TCPDIRECT() : IDvLink_TCP(LINK_TCPDIRECT, 0) {}
    ~IDvLink_TCPDIRECT() override;

    // Takes the options (IDvLinkOptions_TCPDIRECT) and starts connecting on the receive
    // thread. False for options of another class or an empty host.
    bool Open(IDvLinkOptions* options) override;
    // The whole block, continuing short sends; the length, or -1 on failure.
    int Send(const BYTE* data, int length) override;

  private:
    void Run() override;
};
