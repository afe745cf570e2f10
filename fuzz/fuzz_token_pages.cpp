// Reads arbitrary bytes as a session token and loads every page of the token editor from it,
// then saves the pages into a fresh token and loads that, twice: after the first pass the
// pages show what they saved (a second pass changes nothing), and no saved address or dial
// string keeps a password.
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>

#include "common/settings/property_grid.h"
#include "common/xml_document.h"
#include "fuzz/fuzz_device_root.h"
#include "tools/editors/token_pages.h"

namespace {

// Aborts instead of using assert, so a failed condition stops the run even in a build that defines
// NDEBUG.
void Check(bool condition) {
    if (!condition) std::abort();
}

// Every item of the four pages in one group; the routines find them wherever they are.
constexpr IDvGridBuildEntry kEntries[] = {
    {0, TOKEN_TCPIP},
    {GRID_ITEM_CHOICE, TOKEN_CONNECTION_TYPE},
    {GRID_ITEM_TEXT, TOKEN_ADDRESS},
    {GRID_ITEM_CHOICE, TOKEN_DEFAULT_PROTOCOL},
    {GRID_ITEM_NUMBER, TOKEN_SSH_PORT},
    {GRID_ITEM_CHOICE, TOKEN_SSH_PROTOCOL},
    {GRID_ITEM_PICK, TOKEN_SSH2_AUTH},
    {GRID_ITEM_PICK, TOKEN_SSH2_PUBLICKEY_FILE},
    {GRID_ITEM_PICK, TOKEN_SSH2_HOSTBASED_FILE},
    {GRID_ITEM_PICK, TOKEN_SSH2_CIPHERS},
    {GRID_ITEM_PICK, TOKEN_SSH2_MACS},
    {GRID_ITEM_PICK, TOKEN_SSH2_KEX},
    {GRID_ITEM_PICK, TOKEN_SSH2_HOST_KEYS},
    {GRID_ITEM_PICK, TOKEN_SSH2_COMPRESSION},
    {GRID_ITEM_TEXT, TOKEN_REMOTE_COPY},
    {GRID_ITEM_PICK, TOKEN_SSH1_AUTH},
    {GRID_ITEM_PICK, TOKEN_SSH1_PUBLICKEY_FILE},
    {GRID_ITEM_CHOICE, TOKEN_SSH1_CIPHER},
    {GRID_ITEM_CHOICE, TOKEN_SSH1_COMPRESSION},
    {GRID_ITEM_NUMBER, TOKEN_TELNET_PORT},
    {GRID_ITEM_NUMBER, TOKEN_TCP_DIRECT_PORT},
    {GRID_ITEM_NUMBER, TOKEN_COM_PORT},
    {GRID_ITEM_COMBO, TOKEN_COM_BAUD},
    {GRID_ITEM_CHOICE, TOKEN_COM_DATA_BITS},
    {GRID_ITEM_CHOICE, TOKEN_COM_PARITY},
    {GRID_ITEM_CHOICE, TOKEN_COM_STOP_BITS},
    {GRID_ITEM_CHOICE, TOKEN_COM_FLOW},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 1},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 2},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 3},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 4},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 5},
    {GRID_ITEM_BOOL, TOKEN_COM_RECEIVE},
    {GRID_ITEM_BOOL, TOKEN_COM_TRANSMIT},
    {GRID_ITEM_TEXT, TOKEN_MODEM_DIAL},
    {GRID_ITEM_CHOICE, TOKEN_MODEM_DEVICE},
    {GRID_ITEM_BOOL, TOKEN_AUTO_LOGIN_ENABLE},
    {GRID_ITEM_TEXT, TOKEN_USER_PROMPT},
    {GRID_ITEM_TEXT, TOKEN_USER_SEND},
    {GRID_ITEM_TEXT, TOKEN_PASSWORD_PROMPT},
    {GRID_ITEM_TEXT, TOKEN_PASSWORD_SEND},
    {GRID_ITEM_COMBO, TOKEN_ANSWERBACK},
    {GRID_ITEM_PICK, TOKEN_KEY_MAP},
    {GRID_ITEM_PICK, TOKEN_COLOR_MAP},
    {GRID_ITEM_CHOICE, TOKEN_CAPTURE},
    {GRID_ITEM_CHOICE, TOKEN_NEWLINE_LOCAL},
    {GRID_ITEM_CHOICE, TOKEN_NEWLINE_REMOTE},
    {GRID_ITEM_BOOL, TOKEN_AUTOWRAP},
    {GRID_ITEM_BOOL, TOKEN_LOCAL_ECHO},
    {GRID_ITEM_BOOL, TOKEN_SCREEN_DEFAULTS},
    {GRID_ITEM_CHOICE, TOKEN_FONT_NAME},
    {GRID_ITEM_NUMBER, TOKEN_FONT_SIZE},
    {GRID_ITEM_BOOL, TOKEN_BUILT_IN_FONT},
    {GRID_ITEM_CHOICE, TOKEN_CODE_PAGE},
    {GRID_ITEM_COLOR, TOKEN_TEXT_COLOR},
    {GRID_ITEM_COLOR, TOKEN_BACKGROUND_COLOR},
};

// Paths are given relative to the token's root element: "Connection/AutoLogin" is looked up as
// "PelicantermSessionToken/Connection/AutoLogin". Without create the result can be null, which
// Pass allows for when it looks at the saved links.
IDvXmlNode* Path(IDvXmlDocument& document, LPCWSTR path, bool create) {
    std::u16string full = u"PelicantermSessionToken/";
    full += path;
    return document.FindPath(full.c_str(), create ? TRUE : FALSE);
}

// The save flag sets both the direction of the exchange and whether the page's element is created.
// Loading therefore looks elements up without asking for them to be made, while saving into an
// empty document builds the tree as it goes.
void Exchange(IDvXmlDocument& document, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
              bool save) {
    ExchangeConnectionPage(Path(document, u"Connection", save), grid, defaults, save);
    ExchangeAutoLoginPage(Path(document, u"Connection/AutoLogin", save), grid, save);
    ExchangeTerminalPage(Path(document, u"Terminal", save), grid, defaults, save);
    ExchangeScreenPage(Path(document, u"Screen", save), grid, defaults, save);
}

// Walks one level only, which is enough because kEntries puts every item in a single group. Keying
// by item id makes two results comparable whatever the order of the items; a grid without a root
// gives an empty map.
std::map<int32_t, std::u16string> Shown(IDvPropertyGrid& grid) {
    std::map<int32_t, std::u16string> values;
    for (IDvPropertyGridItem* item = grid.root ? grid.root->firstChild : nullptr; item;
         item = item->nextSibling) {
        IDvWideString text;
        item->FormatValue(text);
        // Whether an item can be selected is part of the compared value: "22" and "22 hidden"
        // differ, so a pass that changes only an item's availability is noticed too.
        values[item->id] =
            std::u16string(text.Text(), size_t(text.length)) + (item->IsSelectable() ? u"" : u" hidden");
    }
    return values;
}

// Loads the document into a new grid, saves it into a fresh document and returns what it showed.
std::map<int32_t, std::u16string> Pass(IDvXmlDocument& from, IDvXmlDocument& to,
                                       const IDvSessionDefaults& defaults) {
    // A new grid for each pass means that values can travel from one pass to the next only through
    // the saved document.
    IDvPropertyGrid grid;
    grid.Build(kEntries, int32_t(std::size(kEntries)), 0,
               [](IDvPropertyGridItem* item, int32_t id) { FillTokenEditorChoices(item, id); });
    Exchange(from, grid, defaults, false);
    // Taken before the save, so the result reflects what loading produced and not anything saving
    // may do to the grid.
    const std::map<int32_t, std::u16string> shown = Shown(grid);
    // The target may hold an earlier pass's output, as the first document does in the third pass;
    // leftovers there would mix with what is saved now.
    to.Clear();
    to.FindPath(u"PelicantermSessionToken", TRUE);
    Exchange(to, grid, defaults, true);
    for (auto [element, name] :
         {std::pair{u"Connection/TCPIP", u"Address"}, std::pair{u"Connection/Modem", u"Dial"}}) {
        // Looked up without creating, so the check leaves the saved document as the pages wrote
        // it.
        IDvXmlNode* link = Path(to, element, false);
        IDvXmlAttribute* attribute = link ? link->FindAttribute(name, FALSE) : nullptr;
        IDvWideString address, password;
        // A missing element or attribute counts as empty text and goes through the same check.
        address.Assign(attribute && attribute->value ? attribute->value : u"", -1);
        Check(!SplitAddressPassword(address, password));
    }
    return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDeviceRoot();
    static IDvSessionDefaults defaults;
    IDvXmlDocument token, first, second;
    // The result of parsing is not looked at: malformed input goes on to the pages with whatever
    // the document then holds.
    token.Parse(reinterpret_cast<const char*>(data), size);
    // What this pass shows is dropped, because arbitrary input may be normalised on its way
    // through the pages. Only values that come from a saved token are compared.
    Pass(token, first, defaults);
    const std::map<int32_t, std::u16string> once = Pass(first, second, defaults);
    // Reuses the first document as the target; the comparison is unaffected, since the earlier
    // values were copied into their own map.
    Check(Pass(second, first, defaults) == once);
    return 0;
}
