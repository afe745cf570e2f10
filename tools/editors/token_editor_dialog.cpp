/*
 * Edits a session token held as an XML document in memory, showing one page of it at a time in a
 * single property grid. A page's table builds the grid's items, and ExchangePage copies values
 * between those items and the document in either direction. Since all pages share the grid, a page
 * must be written to the document before another is built, or its edits are lost. The file itself
 * is written only by the save command.
 */
#include "tools/editors/token_editor_dialog.h"

#include <iterator>

#include "common/kit/window_error_message.h"
#include "platform/text.h"
#include "tools/editors/token_pages.h"
#include "tools/tokens/session_token.h"

namespace {

constexpr UINT kReadFailedText = 2321;  // "Failed to read from file '%s'!"

// Page tables: an item type, 0 a top-level group, -1 a nested group, -3 up n levels.
constexpr IDvGridBuildEntry kConnectionEntries[] = {
    {GRID_ITEM_CHOICE, TOKEN_CONNECTION_TYPE},
    {-1, TOKEN_TCPIP},
    {GRID_ITEM_TEXT, TOKEN_ADDRESS},
    {GRID_ITEM_CHOICE, TOKEN_DEFAULT_PROTOCOL},
    {-1, TOKEN_SSH},
    {GRID_ITEM_NUMBER, TOKEN_SSH_PORT},
    {GRID_ITEM_CHOICE, TOKEN_SSH_PROTOCOL},
    {GRID_ITEM_BOOL, TOKEN_X11_FORWARDING},
    {GRID_ITEM_TEXT, TOKEN_X11_DISPLAY},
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
    {GRID_ITEM_TEXT, TOKEN_REMOTE_COPY},
    {-3, 1},
    {-1, TOKEN_SSH1},
    {GRID_ITEM_PICK, TOKEN_SSH1_AUTH},
    {-1, TOKEN_SSH1_KEY_FILES},
    {GRID_ITEM_PICK, TOKEN_SSH1_PUBLICKEY_FILE},
    {-3, 1},
    {GRID_ITEM_CHOICE, TOKEN_SSH1_CIPHER},
    {GRID_ITEM_CHOICE, TOKEN_SSH1_COMPRESSION},
    {-3, 2},
    {-1, TOKEN_TELNET},
    {GRID_ITEM_NUMBER, TOKEN_TELNET_PORT},
    {-3, 1},
    {-1, TOKEN_TCP_DIRECT},
    {GRID_ITEM_NUMBER, TOKEN_TCP_DIRECT_PORT},
    {-3, 2},
    {-1, TOKEN_COM},
    {GRID_ITEM_NUMBER, TOKEN_COM_PORT},
    {GRID_ITEM_COMBO, TOKEN_COM_BAUD},
    {GRID_ITEM_CHOICE, TOKEN_COM_DATA_BITS},
    {GRID_ITEM_CHOICE, TOKEN_COM_PARITY},
    {GRID_ITEM_CHOICE, TOKEN_COM_STOP_BITS},
    {GRID_ITEM_CHOICE, TOKEN_COM_FLOW},
    {-1, TOKEN_COM_FLOW_OPTIONS},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 1},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 2},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 3},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 4},
    {GRID_ITEM_BOOL, TOKEN_COM_DTR + 5},
    {GRID_ITEM_BOOL, TOKEN_COM_RECEIVE},
    {GRID_ITEM_BOOL, TOKEN_COM_TRANSMIT},
    {-3, 2},
    {-1, TOKEN_MODEM},
    {GRID_ITEM_TEXT, TOKEN_MODEM_DIAL},
    {GRID_ITEM_CHOICE, TOKEN_MODEM_DEVICE},
};

// The password group needs no closing entry, because the 0 that follows starts again at the top
// level.
constexpr IDvGridBuildEntry kAutoLoginEntries[] = {
    {0, TOKEN_AUTO_LOGIN},
    {GRID_ITEM_BOOL, TOKEN_AUTO_LOGIN_ENABLE},
    {-1, TOKEN_USER_ID},
    {GRID_ITEM_TEXT, TOKEN_USER_PROMPT},
    {GRID_ITEM_TEXT, TOKEN_USER_SEND},
    {-3, 1},
    {-1, TOKEN_PASSWORD},
    {GRID_ITEM_TEXT, TOKEN_PASSWORD_PROMPT},
    {GRID_ITEM_TEXT, TOKEN_PASSWORD_SEND},
    {0, TOKEN_STARTUP_MACRO},
    {GRID_ITEM_BOOL, TOKEN_MACRO_ENABLE},
    {GRID_ITEM_PICK, TOKEN_MACRO_FILE},
};

// The -3 entry climbs from the newline group to the initial state group, so autowrap and local
// echo belong to the latter.
constexpr IDvGridBuildEntry kTerminalEntries[] = {
    {0, TOKEN_TERMINAL},
    {GRID_ITEM_COMBO, TOKEN_ANSWERBACK},
    {GRID_ITEM_PICK, TOKEN_KEY_MAP},
    {GRID_ITEM_PICK, TOKEN_COLOR_MAP},
    {GRID_ITEM_CHOICE, TOKEN_CAPTURE},
    {-1, TOKEN_INITIAL_STATE},
    {-1, TOKEN_NEWLINE},
    {GRID_ITEM_CHOICE, TOKEN_NEWLINE_LOCAL},
    {GRID_ITEM_CHOICE, TOKEN_NEWLINE_REMOTE},
    {-3, 1},
    {GRID_ITEM_BOOL, TOKEN_AUTOWRAP},
    {GRID_ITEM_BOOL, TOKEN_LOCAL_ECHO},
};

// Here -3 climbs from the font group to the screen group, which makes the colors group a sibling
// of the font group.
constexpr IDvGridBuildEntry kScreenEntries[] = {
    {0, TOKEN_SCREEN},
    {GRID_ITEM_BOOL, TOKEN_SCREEN_DEFAULTS},
    {-1, TOKEN_FONT},
    {GRID_ITEM_CHOICE, TOKEN_FONT_NAME},
    {GRID_ITEM_NUMBER, TOKEN_FONT_SIZE},
    {GRID_ITEM_BOOL, TOKEN_BUILT_IN_FONT},
    {GRID_ITEM_CHOICE, TOKEN_CODE_PAGE},
    {-3, 1},
    {-1, TOKEN_COLORS},
    {GRID_ITEM_COLOR, TOKEN_TEXT_COLOR},
    {GRID_ITEM_COLOR, TOKEN_BACKGROUND_COLOR},
};

struct PageTable {
    UINT page;
    const IDvGridBuildEntry* entries;
    int32_t count;
};
// The counts come from the arrays, so a table can grow without a change here. A new page needs a
// row here, a case in ExchangePage and one in OnCommand; BuildPage does nothing for a page it does
// not find.
constexpr PageTable kPages[] = {
    {kTokenPageConnection, kConnectionEntries, int32_t(std::size(kConnectionEntries))},
    {kTokenPageAutoLogin, kAutoLoginEntries, int32_t(std::size(kAutoLoginEntries))},
    {kTokenPageTerminal, kTerminalEntries, int32_t(std::size(kTerminalEntries))},
    {kTokenPageScreen, kScreenEntries, int32_t(std::size(kScreenEntries))},
};

// Gives null when the grid is empty or the item is not on the page built now, so callers test the
// result.
IDvPropertyGridItem* Item(IDvPropertyGrid& grid, int32_t id) {
    return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
}

}  // namespace

// The options are held by reference and must outlive the dialog.
IDvTokenEditorDialog::IDvTokenEditorDialog(const IDvOptions& globalOptions) : options(globalOptions) {
    menuBarId = kTokenEditorMenuBar;
}

IDvTokenEditorDialog::~IDvTokenEditorDialog() = default;

IDvXmlNode* IDvTokenEditorDialog::Root(bool create) {
    return document.FindPath(kSessionTokenRoot, create ? TRUE : FALSE);
}

// Must run before ExchangePage loads the page: filling the choices also sets starting values, such
// as 9600 baud, which would otherwise replace the loaded ones.
void IDvTokenEditorDialog::BuildPage(UINT page) {
    for (const PageTable& table : kPages) {
        if (table.page != page) continue;
        grid.Build(table.entries, table.count, 0,
                   [](IDvPropertyGridItem* item, int32_t id) { FillTokenEditorChoices(item, id); });
    }
}

void IDvTokenEditorDialog::ExchangePage(UINT page, bool save) {
    // Saving creates the elements that are missing. Loading leaves the document as it is, so root
    // and the children may be null, and the exchange functions then receive null.
    IDvXmlNode* root = Root(save);
    auto child = [&](LPCWSTR path) {
        return root ? root->FindPath(path, save ? TRUE : FALSE, nullptr) : nullptr;
    };
    const IDvSessionDefaults& defaults = options.defaults;
    switch (page) {
        case kTokenPageConnection:
            ExchangeConnectionPage(child(u"Connection"), grid, defaults, save);
            break;
        case kTokenPageAutoLogin: {
            ExchangeAutoLoginPage(child(u"Connection/AutoLogin"), grid, save);
            IDvXmlNode* connection = child(u"Connection");
            IDvPropertyGridItem* enable = Item(grid, TOKEN_MACRO_ENABLE);
            IDvPropertyGridItem* file = Item(grid, TOKEN_MACRO_FILE);
            if (!enable || !file) break;
            // Two items share one attribute: the file name is stored only while the box is ticked.
            // Leaving the page with the box off therefore loses the name.
            if (save) {
                if (connection)
                    connection->SetAttribute(u"StartupMacro",
                                             enable->value.number ? file->GetTextPtr() : u"");
                break;
            }
            IDvXmlAttribute* macro = connection ? connection->FindAttribute(u"StartupMacro", FALSE) : nullptr;
            // The box has no attribute of its own; it is ticked when a macro name is present.
            const bool set = macro && macro->value && *macro->value;
            file->SetText(set ? macro->value : nullptr);
            enable->value.number = set ? 1 : 0;
            // Assigning the value directly sends no change notice, so the handler is called by
            // hand to bring the rest of the page in line.
            OnTokenEditorControlChanged(grid, TOKEN_MACRO_ENABLE, enable, false);
            break;
        }
        case kTokenPageTerminal: {
            ExchangeTerminalPage(child(u"Terminal"), grid, defaults, save);
            if (save) break;
            // The answerback belongs to TCP/IP links only.
            IDvXmlNode* connection = child(u"Connection");
            // The type is read from the document because the Connection page's items are not in
            // the grid now. SwitchPage has stored that page first, so a type just changed there
            // already counts. A missing type is taken as TCP/IP.
            IDvXmlAttribute* type = connection ? connection->FindAttribute(u"Type", FALSE) : nullptr;
            const bool tcpip =
                !type || !type->value ||
                (lstrcmpiW(type->value, u"COMPort") != 0 && lstrcmpiW(type->value, u"Modem") != 0);
            if (IDvPropertyGridItem* answerback = Item(grid, TOKEN_ANSWERBACK)) {
                if (tcpip)
                    answerback->flags &= uint16_t(~GRID_ITEM_HIDDEN);
                else
                    answerback->flags |= GRID_ITEM_HIDDEN;
            }
            break;
        }
        case kTokenPageScreen:
            ExchangeScreenPage(child(u"Screen"), grid, defaults, save);
            break;
        default:
            break;
    }
}

bool IDvTokenEditorDialog::Run(HWND owner, LPCWSTR tokenPath, bool newToken) {
    // Only the pointer is kept, so the caller's text must last until Run returns.
    path = tokenPath;
    currentPage = kTokenPageConnection;
    if (newToken) {
        // Every page from the defaults, so that a token saved at once is complete.
        document.Clear();
        Root(true);
        for (const PageTable& table : kPages) {
            // Loading from the still empty document brings up the defaults, and saving at once
            // writes them into it. ShowPage would not do here, as it also lays out and repaints a
            // window that does not exist yet.
            BuildPage(table.page);
            ExchangePage(table.page, false);
            ExchangePage(table.page, true);
        }
        grid.Clear();
    } else if (!document.Load(path) || !document.complete || !Root(false)) {
        // A failed load, an incomplete document and a missing root element all end here with the
        // same message.
        ShowErrorMessage(owner, kReadFailedText, path);
        return false;
    }
    // OnCommand ends the dialog with IDOK only after the file was written, so true means saved.
    return IDvGridDialog::Run(owner) == IDOK;
}

void IDvTokenEditorDialog::ShowPage(UINT page) {
    BuildPage(page);
    ExchangePage(page, false);
    currentPage = page;
    if (menuBar) {
        // The popup with the pages is at position 1 of the bar, after the save command.
        HMENU bar = reinterpret_cast<HMENU>(SendMessageW(menuBar, SHCMBM_GETMENU, 0, 0));
        // The first and last ids bound the radio group, and the other two pages lie between them.
        // The page ids must stay consecutive for the mark to move correctly.
        if (HMENU properties = bar ? GetSubMenu(bar, 1) : nullptr)
            CheckMenuRadioItem(properties, kTokenPageScreen, kTokenPageTerminal, page, MF_BYCOMMAND);
    }
    grid.Layout();
    InvalidateRect(window, nullptr, TRUE);
}

void IDvTokenEditorDialog::SwitchPage(UINT page) {
    if (page == currentPage) return;
    // Takes over the text still being typed; otherwise the save below would store the item's old
    // value.
    grid.EndEdit(true);
    // Comes before ShowPage, which replaces the items and changes currentPage.
    ExchangePage(currentPage, true);
    ShowPage(page);
    grid.SelectFirstItem(false);
}

void IDvTokenEditorDialog::OnInitDialog() {
    // The caption: the token's name without its folder and extension.
    LPCWSTR name = path ? path : u"";
    // Each backslash moves the name's start past it, so "\Tokens\office.pel" ends as "office.pel"
    // and is shown as "office".
    for (LPCWSTR p = name; *p; ++p)
        if (*p == u'\\') name = p + 1;
    IDvWideString caption;
    caption.Assign(name, -1);
    const int32_t length = caption.length;
    // The test is for more than 4 characters, so a file called just ".pel" keeps its name as
    // caption.
    if (length > 4 && lstrcmpiW(caption.Text() + length - 4, kSessionTokenExtension) == 0)
        caption.SetLength(length - 4);
    SetWindowTextW(window, caption.Text());
    // SwitchPage would return at once, since currentPage already is this page.
    ShowPage(kTokenPageConnection);
    grid.SelectFirstItem(false);
    // Posted rather than sent, so the resize is handled after the initialization has returned.
    PostMessageW(window, WM_SIZE, 0, 1);
}

void IDvTokenEditorDialog::OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) {
    if (!item) return;
    if (code == GRIDN_PICK_VALUE) {
        PickTokenEditorValue(hwnd, grid, item, options);
    } else if (code == GRIDN_CHANGED) {
        // A true result means that the change calls for a new layout, so the rows are arranged and
        // painted again.
        if (OnTokenEditorControlChanged(grid, item->id, item, true)) {
            grid.Layout();
            InvalidateRect(hwnd, nullptr, TRUE);
        }
    }
}

void IDvTokenEditorDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const WORD id = LOWORD(wParam);
    switch (id) {
        case IDOK:
            grid.EndEdit(true);
            ExchangePage(currentPage, true);
            // When writing fails the dialog stays open, and the edits remain in the document for
            // another try.
            if (SaveXmlWithRetry(hwnd, document, path)) EndDialog(hwnd, IDOK);
            return;
        case kTokenPageScreen:
        case kTokenPageConnection:
        case kTokenPageAutoLogin:
        case kTokenPageTerminal:
            // The command ids are the page numbers themselves, so no mapping is needed.
            SwitchPage(id);
            return;
        default:
            IDvGridDialog::OnCommand(hwnd, wParam, lParam);
    }
}
