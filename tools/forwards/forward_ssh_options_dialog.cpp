/*
 * Edits the SSH and auto-login elements of a token through the shared token page routines. Load
 * builds the grid, reads both elements and applies the dependency rules; Save writes the grid
 * back. Load has to come before Save, either through OnInitDialog when the dialog is shown or by a
 * direct call when it is not. The elements belong to the caller and have to outlive the dialog.
 */
#include "tools/forwards/forward_ssh_options_dialog.h"

#include <iterator>

#include "tools/editors/token_pages.h"
#include "tools/options/options_dialog.h"

namespace {

// The auto-login groups hold no prompt items, so the shared rule's prompt texts find nothing to
// set here.
constexpr IDvGridBuildEntry kEntries[] = {
    {0, TOKEN_SSH},
    {GRID_ITEM_CHOICE, TOKEN_SSH_PROTOCOL},
    {-1, TOKEN_SSH2},
    {GRID_ITEM_PICK, TOKEN_SSH2_AUTH},
    {-1, TOKEN_SSH2_KEY_FILES},
    {GRID_ITEM_PICK, TOKEN_SSH2_PUBLICKEY_FILE},
    {GRID_ITEM_PICK, TOKEN_SSH2_HOSTBASED_FILE},
    {-3, 1},
    {GRID_ITEM_PICK, TOKEN_SSH2_CIPHERS},
    {GRID_ITEM_PICK, TOKEN_SSH2_MACS},
    {GRID_ITEM_PICK, TOKEN_SSH2_KEX},
    {GRID_ITEM_PICK, TOKEN_SSH2_HOST_KEYS},
    {GRID_ITEM_PICK, TOKEN_SSH2_COMPRESSION},
    {-3, 1},
    {-1, TOKEN_SSH1},
    {GRID_ITEM_PICK, TOKEN_SSH1_AUTH},
    {-1, TOKEN_SSH1_KEY_FILES},
    {GRID_ITEM_PICK, TOKEN_SSH1_PUBLICKEY_FILE},
    {-3, 1},
    {GRID_ITEM_CHOICE, TOKEN_SSH1_CIPHER},
    {GRID_ITEM_CHOICE, TOKEN_SSH1_COMPRESSION},
    {0, TOKEN_AUTO_LOGIN},
    {GRID_ITEM_BOOL, TOKEN_AUTO_LOGIN_ENABLE},
    {-1, TOKEN_USER_ID},
    {GRID_ITEM_TEXT, TOKEN_USER_SEND},
    {-3, 1},
    {-1, TOKEN_PASSWORD},
    {GRID_ITEM_TEXT, TOKEN_PASSWORD_SEND},
};

}  // namespace

IDvForwardSshOptionsDialog::IDvForwardSshOptionsDialog(const IDvOptions& globalOptions,
                                                       IDvXmlNode* sshElement, IDvXmlNode* autoLoginElement)
    : options(globalOptions), ssh(sshElement), autoLogin(autoLoginElement) {
    menuBarId = kOkCancelMenuBar;
}

void IDvForwardSshOptionsDialog::Load() {
    grid.Build(kEntries, int32_t(std::size(kEntries)), 0,
               [](IDvPropertyGridItem* item, int32_t id) { FillTokenEditorChoices(item, id); });
    ExchangeSshPage(ssh, grid, options.defaults, false);
    ExchangeAutoLoginPage(autoLogin, grid, false);
    // The rules run after both exchanges because they read the loaded values. They get no item,
    // only the id, and byUser is false.
    for (int32_t id : {TOKEN_SSH_PROTOCOL, TOKEN_SSH2_AUTH, TOKEN_SSH1_AUTH, TOKEN_AUTO_LOGIN_ENABLE})
        OnTokenEditorControlChanged(grid, id, nullptr, false);
}

// OK does not call this by itself; the caller does so after Run returns IDOK, so a cancelled
// dialog leaves the elements as they were.
void IDvForwardSshOptionsDialog::Save() {
    ExchangeSshPage(ssh, grid, options.defaults, true);
    ExchangeAutoLoginPage(autoLogin, grid, true);
}

void IDvForwardSshOptionsDialog::OnInitDialog() {
    Load();
    // The rules in Load may have hidden items, so the layout is made after it.
    grid.Layout();
    IDvGridDialog::OnInitDialog();
}

void IDvForwardSshOptionsDialog::OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) {
    OnDefaultsGridNotify(hwnd, grid, code, item, options);
}
