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
};
