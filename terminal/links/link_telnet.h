// The Telnet link: a socket link that speaks the Telnet protocol (terminal/links/link_telnet_protocol.h)
// between the socket and the session.
#pragma once

#include "terminal/links/link_tcp.h"
#include "terminal/links/link_telnet_protocol.h"

class IDvLink_TELNET : public IDvLink_TCP, private IDvTelnetPeer {
  public:
    IDvLink_TELNET() : IDvLink_TCP(LINK_TELNET, 23), protocol_(*this) {}
    ~IDvLink_TELNET() override;

    // Takes the options (IDvLinkOptions_TELNET) and starts connecting on the receive thread.
    // False for options of another class or an empty host.
    bool Open(IDvLinkOptions* options) override;
    // The data with every 0xFF doubled, nothing else translated; the length, or -1.
    int Send(const BYTE* data, int length) override;
    // NAWS (RFC 1073); the pixel sizes are not used.
    void SetWindowSize(int columns, int rows, int pixelWidth, int pixelHeight) override;
    // Also requires the Telnet session to be running.
    bool IsConnected() override;

    // IAC, command, option.
    void SendCommand(BYTE command, BYTE option) { protocol_.SendCommand(command, option); }
    void SetBinaryMode(bool on) { protocol_.SetBinaryMode(on); }
    bool IsBinaryMode() { return protocol_.IsBinaryMode(); }

  private:
    void Run() override;
    bool SendToHost(const BYTE* data, int length) override;
    void DeliverData(const char* data, int length) override;
    void SetLocalEcho(bool on) override;

    IDvTelnetProtocol protocol_;
};
