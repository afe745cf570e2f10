// The options of the SSH link: the link-options base (auto-login record, startup macro) and the
// SSH engine's option record of one connection, which the link hands to its client driver.
#pragma once

#include "ssh/options/ssh_options.h"
#include "terminal/links/link_options.h"

class IDvLinkOptions_SSH : public IDvLinkOptions, public IDvSSH::OPT_LINK {
  public:
    IDvLinkOptions_SSH() : IDvLinkOptions(LINK_SSH) {}
    // The user name and password are cleared by the option record's own destructor.
    ~IDvLinkOptions_SSH() override;

    // Connection/TCPIP Address as the host, the base options of Connection/TCPIP/SSH, the
    // remote copy command, the login options (an enabled auto-login gives the user name and
    // password, and no record is kept) and Terminal TerminalAnswerback as the terminal type.
    // False when the address is empty or the port out of range.
    bool Load(IDvXmlNode* root, UINT codePage, IDvWideString* reason = nullptr);
};
