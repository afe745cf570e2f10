// The SSH options of a port-forwarding token: its SSH element (protocol preference and the SSH2
// and SSH1 methods and key files) and its auto-login answers (the texts sent, no prompts), on a
// grid that can also run hidden, to fill a token's missing settings with the defaults.
#pragma once

#include "app/settings/options.h"
#include "common/settings/grid_dialog.h"
#include "common/xml_document.h"

struct IDvForwardSshOptionsDialog : IDvGridDialog {
    const IDvOptions& options;
    IDvXmlNode* ssh;        // borrowed: Connection/TCPIP/SSH of the token
    IDvXmlNode* autoLogin;  // borrowed: Connection/AutoLogin

    IDvForwardSshOptionsDialog(const IDvOptions& globalOptions, IDvXmlNode* sshElement,
                               IDvXmlNode* autoLoginElement);

    // Builds the items and loads them from the elements (the dependency rules applied).
    void Load();
    // Writes the items into the elements, creating missing children.
    void Save();

    void OnInitDialog() override;
    void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) override;
};
