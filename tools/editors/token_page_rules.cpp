// The dependency rule of the token pages: which items a value shows, hides or resets.
#include <string_view>

#include "common/settings/property_grid.h"
#include "tools/editors/token_font_choices.h"
#include "tools/editors/token_pages.h"

namespace {

constexpr UINT kNotUsedText = 5021;  // "(Not Used)"
constexpr UINT kNoneText = 5022;     // "<none>"

// Gives null both for a grid without a root and for an id the grid does not hold. The helpers
// below test for it, so a rule can name items that a dialog's page table leaves out.
IDvPropertyGridItem* Item(IDvPropertyGrid& grid, int32_t id) {
    return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
}

// Changes the flag alone: the item keeps its value while hidden, and its other flags survive the
// mask. The new visibility needs a layout afterwards, which is left to the caller.
void Show(IDvPropertyGrid& grid, int32_t id, bool shown) {
    if (IDvPropertyGridItem* item = Item(grid, id)) {
        if (shown)
            item->flags &= uint16_t(~GRID_ITEM_HIDDEN);
        else
            item->flags |= GRID_ITEM_HIDDEN;
    }
}

void SetText(IDvPropertyGrid& grid, int32_t id, LPCWSTR text) {
    if (IDvPropertyGridItem* item = Item(grid, id)) item->SetText(text);
}

void SetBool(IDvPropertyGrid& grid, int32_t id, bool on) {
    if (IDvPropertyGridItem* item = Item(grid, id)) item->value.number = on ? 1 : 0;
}

// An item the grid does not hold counts as not hidden.
bool IsHidden(IDvPropertyGrid& grid, int32_t id) {
    IDvPropertyGridItem* item = Item(grid, id);
    return item && (item->flags & GRID_ITEM_HIDDEN);
}

// Whether the comma-separated list names the method (compared exactly).
bool ListsMethod(LPCWSTR list, std::u16string_view method) {
    std::u16string_view rest = list ? std::u16string_view(list) : std::u16string_view();
    // Takes one piece per round. For "password,publickey" and "publickey" the comma is at 8,
    // "password" differs, nine characters are dropped, and the rest has no comma, so it is
    // compared whole. Blanks are not trimmed, so a name with a blank after the comma does not
    // match. A null or empty list is one empty piece.
    while (true) {
        const size_t comma = rest.find(u',');
        if (rest.substr(0, comma) == method) return true;
        if (comma == std::u16string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

// A key-file item is read-only "(Not Used)" while its method is not listed.
void ApplyKeyFile(IDvPropertyGrid& grid, int32_t id, LPCWSTR methods, std::u16string_view method) {
    IDvPropertyGridItem* item = Item(grid, id);
    if (!item) return;
    IDvWideString text;
    if (!ListsMethod(methods, method)) {
        item->SetText(text.LoadResourceText(kNotUsedText, false));
        item->flags |= GRID_ITEM_READONLY;
    } else if (item->IsReadOnly()) {
        item->SetText(text.LoadResourceText(kNoneText, false));
        item->flags &= uint16_t(~GRID_ITEM_READONLY);
    }
}

// The size shown for a built-in font is the chosen entry's point size.
void ApplyFontName(IDvPropertyGrid& grid) {
    IDvPropertyGridItem* name = Item(grid, TOKEN_FONT_NAME);
    IDvPropertyGridItem* size = Item(grid, TOKEN_FONT_SIZE);
    // Read-only marks the size as belonging to a built-in font; an editable size is the user's own
    // and stays as it is.
    if (!name || !size || !size->IsReadOnly()) return;
    // The upper 16 bits of the choice's value hold the point size: 0x000A0003 gives 10. The
    // unsigned cast makes the shift fill with zeros.
    size->value.number = int32_t(uint32_t(name->GetSelectedValue()) >> 16);
}

}  // namespace

bool OnTokenEditorControlChanged(IDvPropertyGrid& grid, int32_t id, IDvPropertyGridItem* item, bool byUser) {
    // Callers may pass only the id, as the SSH options dialog does after loading; the item is then
    // looked up here.
    if (!item) item = Item(grid, id);
    if (!item) return false;
    switch (id) {
        case TOKEN_CONNECTION_TYPE: {
            const int32_t type = item->GetSelectedValue();
            // Types 0, 5 and 6 each leave one of the three groups visible, and another value hides
            // them all. The answerback goes with type 0.
            Show(grid, TOKEN_TCPIP, type == 0);
            Show(grid, TOKEN_COM, type == 5);
            Show(grid, TOKEN_MODEM, type == 6);
            Show(grid, TOKEN_ANSWERBACK, type == 0);
            return true;
        }
        case TOKEN_SSH_PROTOCOL: {
            const int32_t preference = item->GetSelectedValue();
            // Preference 0 shows SSH2 alone, 1 shows both groups and 2 shows SSH1 alone.
            Show(grid, TOKEN_SSH2, preference == 0 || preference == 1);
            Show(grid, TOKEN_SSH1, preference == 1 || preference == 2);
            return true;
        }
        case TOKEN_X11_FORWARDING:
            Show(grid, TOKEN_X11_DISPLAY, item->value.number != 0);
            return true;
        case TOKEN_SSH1_AUTH:
            ApplyKeyFile(grid, TOKEN_SSH1_PUBLICKEY_FILE, item->GetTextPtr(), u"publickey");
            return true;
        case TOKEN_SSH2_AUTH:
            // One list decides both key files separately: with "publickey,password" the public key
            // item can be picked while the host-based one turns to "(Not Used)".
            ApplyKeyFile(grid, TOKEN_SSH2_PUBLICKEY_FILE, item->GetTextPtr(), u"publickey");
            ApplyKeyFile(grid, TOKEN_SSH2_HOSTBASED_FILE, item->GetTextPtr(), u"hostbased");
            return true;
        case TOKEN_PROXY_TYPE: {
            const int32_t type = item->GetSelectedValue();
            const bool server = type >= 1 && type <= 5;
            const bool login = type == 5;
            for (int32_t shown : {TOKEN_PROXY_ADDRESS, TOKEN_PROXY_PORT, TOKEN_PROXY_DIRECT})
                Show(grid, shown, server);
            Show(grid, TOKEN_PROXY_USER, login);
            Show(grid, TOKEN_PROXY_PASSWORD, login);
            // User and password are emptied as well as hidden for types other than 5, so no unseen
            // login stays in the grid to be saved. This does not depend on byUser.
            if (!login) {
                SetText(grid, TOKEN_PROXY_USER, nullptr);
                SetText(grid, TOKEN_PROXY_PASSWORD, nullptr);
            }
            return true;
        }
        case TOKEN_COM_FLOW: {
            const int32_t flow = item->GetSelectedValue();
            Show(grid, TOKEN_COM_FLOW_OPTIONS, flow == 1 || flow == 2);
            // Relies on the eight option ids being consecutive: 5421 to 5426 show for flow 1, 5427
            // and 5428 for flow 2. Another flow hides them all.
            for (int32_t option = TOKEN_COM_DTR; option <= TOKEN_COM_TRANSMIT; ++option)
                Show(grid, option, option < TOKEN_COM_RECEIVE ? flow == 1 : flow == 2);
            if (byUser) {
                // DTR, DTR Handshake, DSR, RTS, RTS Handshake, CTS, Receive, Transmit.
                constexpr bool kResetValues[] = {true, false, false, true, true, true, true, true};
                // The position in the table is the offset from TOKEN_COM_DTR, so entry 6 belongs
                // to 5427, Receive. All eight are reset, hidden ones included; without byUser the
                // loaded values stay.
                for (int32_t i = 0; i < 8; ++i) SetBool(grid, TOKEN_COM_DTR + i, kResetValues[i]);
            }
            return true;
        }
        case TOKEN_AUTO_LOGIN_ENABLE:
            if (item->value.number) {
                // Standard prompts are filled in only when the group was hidden, so running the
                // rule again on visible groups keeps edited prompts. Both tests have to come
                // before the Show calls, which clear the flag they read.
                if (IsHidden(grid, TOKEN_USER_ID)) SetText(grid, TOKEN_USER_PROMPT, u"login:");
                if (IsHidden(grid, TOKEN_PASSWORD)) SetText(grid, TOKEN_PASSWORD_PROMPT, u"password:");
                Show(grid, TOKEN_USER_ID, true);
                Show(grid, TOKEN_PASSWORD, true);
            } else {
                // Switching off empties the texts to send too, so switching on again brings back
                // the standard prompts but not the answers.
                for (int32_t text :
                     {TOKEN_USER_PROMPT, TOKEN_USER_SEND, TOKEN_PASSWORD_PROMPT, TOKEN_PASSWORD_SEND})
                    SetText(grid, text, nullptr);
                Show(grid, TOKEN_USER_ID, false);
                Show(grid, TOKEN_PASSWORD, false);
            }
            return true;
        case TOKEN_MACRO_ENABLE:
            Show(grid, TOKEN_MACRO_FILE, item->value.number != 0);
            return true;
        case TOKEN_SCREEN_DEFAULTS:
            // The font and color groups show only while the defaults are not used.
            Show(grid, TOKEN_FONT, item->value.number == 0);
            Show(grid, TOKEN_COLORS, item->value.number == 0);
            return true;
        case TOKEN_FONT_NAME:
            ApplyFontName(grid);
            return true;
        case TOKEN_BUILT_IN_FONT: {
            IDvPropertyGridItem* name = Item(grid, TOKEN_FONT_NAME);
            IDvWideString current;
            // The name is read before the list is refilled for the other kind of font and set
            // again afterwards, so that the refill does not by itself discard the choice.
            if (name) name->GetValueText(current);
            FillTokenFontNames(name, item->value.number != 0);
            if (name && current.length > 0) name->SetValueText(current.Text());
            if (IDvPropertyGridItem* size = Item(grid, TOKEN_FONT_SIZE)) {
                if (item->value.number)
                    size->flags |= GRID_ITEM_READONLY;
                else
                    size->flags &= uint16_t(~GRID_ITEM_READONLY);
            }
            // Has to follow the flag change above, because ApplyFontName acts only on a read-only
            // size. After a switch away from built-in fonts it leaves the number alone.
            ApplyFontName(grid);
            return true;
        }
        default:
            return false;
    }
}
