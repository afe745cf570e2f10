// The options of the modem link and their token reader.
#pragma once

#include "terminal/links/link_options.h"

class IDvLinkOptions_TAPI : public IDvLinkOptions, public IDvLinkOptions::OPT_TAPI {
  public:
    IDvLinkOptions_TAPI() : IDvLinkOptions(LINK_TAPI) {}
    // Connection/Modem Device (empty: the default device) and Dial, the login options and the
    // defaults' break length. False without a number to dial.
    bool Load(IDvXmlNode* root, LPCWSTR defaultDevice, int defaultBreakLength, UINT codePage,
              IDvWideString* reason = nullptr);
};
