// The options of the two plain socket links, Telnet and TCP direct, and their readers from a
// session token.
#pragma once

#include "terminal/links/link_options.h"

struct IDvXmlNode;

class IDvLinkOptions_TELNET : public IDvLinkOptions, public IDvLinkOptions::OPT_TELNET {
  public:
    IDvLinkOptions_TELNET() : IDvLinkOptions(LINK_TELNET) {}
    // Reads Connection/TCPIP Address (8-bit text in the code page), Connection/TCPIP/Telnet
    // Port (23 when missing), the login options and Terminal TerminalAnswerback as the terminal
    // type. False when the address is empty or the port out of range: the options cannot be used.
    bool Load(IDvXmlNode* root, UINT codePage, IDvWideString* reason = nullptr);
};

class IDvLinkOptions_TCPDIRECT : public IDvLinkOptions, public IDvLinkOptions::OPT_TCPDIRECT {
  public:
    IDvLinkOptions_TCPDIRECT() : IDvLinkOptions(LINK_TCPDIRECT) {}
    // Reads Connection/TCPIP Address, Connection/TCPIP/TCPDirect Port (0 when missing) and the
    // login options. False when the address is empty or the port out of range.
    bool Load(IDvXmlNode* root, UINT codePage, IDvWideString* reason = nullptr);
};
