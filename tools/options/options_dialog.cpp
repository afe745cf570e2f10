/*
 * Shows one settings page as a property grid and moves its values between the grid and an XML
 * file. The command picks a PageTable row, which supplies the caption, the grid entries and the
 * element the page edits. OnInitDialog builds the rows before it loads values, since the exchange
 * looks rows up by id. After OK, RunOptionsDialog loads the file afresh, has ExchangePage write
 * the grid into that document and saves it, so what other pages stored there is kept. The grid
 * must therefore still hold its items after the dialog's Run has returned.
 */
#include "tools/options/options_dialog.h"

#include <cstdio>
#include <iterator>

#include "app/settings/data_home.h"
#include "app/settings/global_options.h"
#include "common/kit/window_error_message.h"
#include "common/settings/settings_binding.h"
#include "common/settings/settings_fields.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "tools/buttons/button_actions.h"
#include "tools/buttons/device_buttons.h"
#include "tools/editors/token_pages.h"

namespace {

using Kind = IDvSettingKind;

constexpr UINT kReadFailedText = 2321;  // "Failed to read from file '%s'!"
constexpr UINT kDefaultText = 5023;     // "<default>"
constexpr LPCWSTR kNoButtonsLabel = u"None";
constexpr LPCWSTR kNoButtonsText = u"(No configurable buttons found.)";
// 5920 - 5901 + 1 = 20 ids are reserved for buttons; BuildPage stops there so that a longer device
// list cannot run into other ids.
constexpr int32_t kMaxButtons = OPTIONS_LAST_BUTTON - OPTIONS_FIRST_BUTTON + 1;

// Page tables: an item type, 0 a top-level group, -1 a nested group, -3 up n levels. The
// buttons are added below OPTIONS_BUTTONS as the device lists them.
constexpr IDvGridBuildEntry kGeneralEntries[] = {
    {0, OPTIONS_BUTTONS},
    {0, OPTIONS_SMART_CLICK},
    {GRID_ITEM_CHOICE, OPTIONS_CLICK_MODE},
    {0, OPTIONS_APPLICATION},
    {GRID_ITEM_BOOL, OPTIONS_SLIDING_KEYBAR},
    {GRID_ITEM_BOOL, OPTIONS_FULL_SCREEN},
    {GRID_ITEM_BOOL, OPTIONS_NO_POWER_SAVE},
    {GRID_ITEM_BOOL, OPTIONS_CONN_MANAGER},
    {GRID_ITEM_BOOL, OPTIONS_CONFIRM_DISCONNECT},
    {GRID_ITEM_BOOL, OPTIONS_EXIT_WHEN_DISCONNECTED},
    {GRID_ITEM_BOOL, OPTIONS_MINIMIZE},
};

// The order of entries makes the tree. The size group takes 5831 and 5832, then {-3, 1} climbs
// back to TOKEN_SCREEN so that the font group becomes its sibling, not its child. The last group
// needs no climb because the table ends there.
constexpr IDvGridBuildEntry kScreenEntries[] = {
    {0, TOKEN_SCREEN},
    {GRID_ITEM_NUMBER, TOKEN_LINE_BUFFER},
    {-1, 5830},  // "Virtual Screen Size"
    {GRID_ITEM_NUMBER, 5831},
    {GRID_ITEM_NUMBER, 5832},
    {-3, 1},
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

// The climbs must match the nesting, or every later group lands at the wrong depth. After the SSH1
// compression row, {-3, 2} leaves SSH1 and SSH, so the engine group sits beside SSH under TCPIP;
// the {-3, 2} after the proxy rows leaves the proxy and TCPIP, which puts COM and the modem at the
// top level.
constexpr IDvGridBuildEntry kConnectionEntries[] = {
    {-1, TOKEN_TCPIP},
    {-1, TOKEN_SSH},
    {GRID_ITEM_NUMBER, TOKEN_SSH_PORT},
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
    {-1, TOKEN_ENGINE},
    {GRID_ITEM_CHOICE, TOKEN_ENGINE_RNG},
    {GRID_ITEM_CHOICE, TOKEN_ENGINE_AES},
    {GRID_ITEM_CHOICE, TOKEN_ENGINE_SHA1},
    {GRID_ITEM_BOOL, TOKEN_ENGINE_FALLBACK},
    {-3, 1},
    {-1, TOKEN_TELNET},
    {GRID_ITEM_NUMBER, TOKEN_TELNET_PORT},
    {-3, 1},
    {-1, TOKEN_TCP_DIRECT},
    {GRID_ITEM_NUMBER, TOKEN_TCP_DIRECT_PORT},
    {-3, 1},
    {-1, TOKEN_PROXY},
    {GRID_ITEM_CHOICE, TOKEN_PROXY_TYPE},
    {GRID_ITEM_TEXT, TOKEN_PROXY_ADDRESS},
    {GRID_ITEM_NUMBER, TOKEN_PROXY_PORT},
    {GRID_ITEM_TEXT, TOKEN_PROXY_USER},
    {GRID_ITEM_TEXT, TOKEN_PROXY_PASSWORD},
    {GRID_ITEM_TEXT, TOKEN_PROXY_DIRECT},
    {-3, 2},
    {-1, TOKEN_COM},
    {GRID_ITEM_NUMBER, TOKEN_COM_BREAK},
    {-3, 1},
    {-1, TOKEN_MODEM},
    {GRID_ITEM_CHOICE, TOKEN_MODEM_DEVICE},
};

// The single climb leaves only the newline group, so autowrap and local echo stay inside the
// initial-state group.
constexpr IDvGridBuildEntry kTerminalEntries[] = {
    {0, TOKEN_TERMINAL},
    {GRID_ITEM_COMBO, TOKEN_ANSWERBACK},
    {GRID_ITEM_PICK, TOKEN_KEY_MAP},
    {GRID_ITEM_PICK, TOKEN_COLOR_MAP},
    {GRID_ITEM_PICK, TOKEN_BELL_SOUND},
    {-1, TOKEN_INITIAL_STATE},
    {-1, TOKEN_NEWLINE},
    {GRID_ITEM_CHOICE, TOKEN_NEWLINE_LOCAL},
    {GRID_ITEM_CHOICE, TOKEN_NEWLINE_REMOTE},
    {-3, 1},
    {GRID_ITEM_BOOL, TOKEN_AUTOWRAP},
    {GRID_ITEM_BOOL, TOKEN_LOCAL_ECHO},
};

// Ties a page's command to everything that differs between pages. A null element also tells
// ExchangePage to work below the global options root instead of the session defaults' root.
struct PageTable {
    UINT command;
    LPCWSTR caption;
    LPCWSTR element;  // below the session defaults' root; null for the General page
    const IDvGridBuildEntry* entries;
    int32_t count;
};
constexpr PageTable kPages[] = {
    {kOptionsPageGeneral, u"General", nullptr, kGeneralEntries, int32_t(std::size(kGeneralEntries))},
    {kOptionsPageScreen, u"Screen", u"Screen", kScreenEntries, int32_t(std::size(kScreenEntries))},
    {kOptionsPageConnection, u"Connection Defaults", u"Connection", kConnectionEntries,
     int32_t(std::size(kConnectionEntries))},
    {kOptionsPageTerminal, u"Terminal Defaults", u"Terminal", kTerminalEntries,
     int32_t(std::size(kTerminalEntries))},
};

// A command without a row gets the General row, so callers need no null check; the reference
// points into a static table and stays valid.
const PageTable& Page(UINT command) {
    for (const PageTable& table : kPages)
        if (table.command == command) return table;
    return kPages[0];
}

constexpr IDvPropertyGridItem::ChoicePair kClickModes[] = {
    {u"Disable", 0},
    {u"Auto", 1},
    {u"Always Append <ENTER>", 2},
    {u"Never Append <ENTER>", 3},
};
constexpr IDvSettingField kSmartClickFields[] = {
    {0, OPTIONS_CLICK_MODE, Kind::Choice, u"ClickMode", nullptr, 1, 1, 0, kClickModes,
     int32_t(std::size(kClickModes))},
};
// Fields are matched to grid rows by id, not by position: the sliding key bar comes last here but
// first among the application rows. The final number is the default, so that option starts on and
// the others off.
constexpr IDvSettingField kMiscFields[] = {
    {0, OPTIONS_FULL_SCREEN, Kind::Bool, u"FullScreenWhenSessionStarts", nullptr, 0},
    {0, OPTIONS_NO_POWER_SAVE, Kind::Bool, u"NoPowersaveWhileConnected", nullptr, 0},
    {0, OPTIONS_CONN_MANAGER, Kind::Bool, u"UseInternetConnManager", nullptr, 0},
    {0, OPTIONS_CONFIRM_DISCONNECT, Kind::Bool, u"ConfirmDisconnectWhenExit", nullptr, 0},
    {0, OPTIONS_EXIT_WHEN_DISCONNECTED, Kind::Bool, u"ExitWhenDisconnected", nullptr, 0},
    {0, OPTIONS_MINIMIZE, Kind::Bool, u"MinimizeAppWhenClosed", nullptr, 0},
    {0, OPTIONS_SLIDING_KEYBAR, Kind::Bool, u"UseSlidingKeybar", nullptr, 1},
};

// Null when the grid has no root or the page has no such row, which callers must test.
IDvPropertyGridItem* Item(IDvPropertyGrid& grid, int32_t id) {
    return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
}

// A null parent gives null, so lookups can be chained without checks. Only saving creates the
// path; loading leaves the document as it is.
IDvXmlNode* Child(IDvXmlNode* parent, LPCWSTR path, bool save) {
    return parent ? parent->FindPath(path, save ? TRUE : FALSE, nullptr) : nullptr;
}

// The id alone is not enough: the placeholder row for a device without buttons also uses
// OPTIONS_FIRST_BUTTON, but as a text item, so the type check keeps it out.
bool IsButtonItem(const IDvPropertyGridItem* item) {
    return item->type == GRID_ITEM_PICK && item->id >= OPTIONS_FIRST_BUTTON &&
           item->id <= OPTIONS_LAST_BUTTON;
}

// The HWAppKeys attribute of the button item: "0x%02X" with its key code.
void ButtonAttribute(int32_t id, WCHAR (&name)[8]) {
    char ascii[8];
    // The key code follows the row's position: id 5903, the third button, gets kFirstButtonKey +
    // 2.
    std::snprintf(ascii, sizeof ascii, "0x%02X", unsigned(kFirstButtonKey + (id - OPTIONS_FIRST_BUTTON)));
    for (size_t i = 0; i < sizeof ascii; ++i) name[i] = WCHAR(ascii[i]);
}

// Moves the button rows to or from the attributes of one element, one attribute per assigned
// button. A button left at its default has no attribute, and loading shows a missing one as the
// default text.
void ExchangeButtons(IDvXmlNode* keys, IDvPropertyGrid& grid, bool save) {
    IDvWideString defaultText;
    defaultText.LoadResourceText(kDefaultText, false);
    // The attributes are rebuilt from the rows, so a button set back to the default leaves no old
    // assignment behind.
    if (save && keys) keys->RemoveAllAttributes();
    for (int32_t id = OPTIONS_FIRST_BUTTON; id <= OPTIONS_LAST_BUTTON; ++id) {
        IDvPropertyGridItem* item = Item(grid, id);
        // Button ids are consecutive, so the first gap ends the list; the placeholder row ends it
        // at once.
        if (!item || !IsButtonItem(item)) break;
        WCHAR name[8];
        ButtonAttribute(id, name);
        if (save) {
            LPCWSTR text = item->GetTextPtr();
            if (keys && text && *text && lstrcmpW(text, defaultText.Text()) != 0)
                keys->SetAttribute(name, text);
            continue;
        }
        IDvXmlAttribute* stored = keys ? keys->FindAttribute(name, FALSE) : nullptr;
        // An action name that ActionCodeFromName does not know (-1) is shown as the default
        // instead of being offered as a valid choice.
        item->SetText(stored && ActionCodeFromName(stored->value) != -1 ? stored->value : defaultText.Text());
    }
}

}  // namespace

// The options are held by reference, so the caller's object must outlive the dialog.
IDvOptionsDialog::IDvOptionsDialog(const IDvOptions& globalOptions, UINT pageCommand)
    : options(globalOptions), command(pageCommand) {
    menuBarId = kOkCancelMenuBar;
}

void IDvOptionsDialog::BuildPage() {
    const PageTable& table = Page(command);
    // The callback fills in an item's choices while the grid is built, ahead of the exchange that
    // selects among them.
    grid.Build(table.entries, table.count, 0,
               [](IDvPropertyGridItem* item, int32_t id) { FillTokenEditorChoices(item, id); });
    if (command != kOptionsPageGeneral) return;
    IDvPropertyGridItem* group = Item(grid, OPTIONS_BUTTONS);
    if (!group) return;
    IDvStringArray names;
    const int32_t count = EnumerateDeviceButtons(&names);
    IDvWideString defaultText;
    defaultText.LoadResourceText(kDefaultText, false);
    // Stops at the smallest of the reported count, the reserved ids and the names actually
    // collected, so names.items is not read past its end.
    for (int32_t i = 0; i < count && i < kMaxButtons && i < names.count; ++i) {
        if (IDvPropertyGridItem* button =
                group->AddChild(GRID_ITEM_PICK, names.items[i], OPTIONS_FIRST_BUTTON + i))
            button->SetText(defaultText.Text());
    }
    // A device without buttons gets one read-only row, so the group does not look broken or empty.
    if (count > 0) return;
    if (IDvPropertyGridItem* none = group->AddChild(GRID_ITEM_TEXT, kNoButtonsLabel, OPTIONS_FIRST_BUTTON)) {
        none->SetText(kNoButtonsText);
        none->flags |= GRID_ITEM_READONLY;
    }
}

// One routine serves both directions, which keeps loading and saving on the same elements and
// fields. On load a missing root or element arrives as null further down.
void IDvOptionsDialog::ExchangePage(IDvXmlDocument& document, bool save) {
    const PageTable& table = Page(command);
    const IDvSessionDefaults& defaults = options.defaults;
    if (!table.element) {
        IDvXmlNode* root = document.FindPath(kGlobalOptionsRoot, save ? TRUE : FALSE);
        ExchangeButtons(Child(root, u"HWAppKeys", save), grid, save);
        ExchangeSettings(Child(root, u"SmartClick", save), grid, kSmartClickFields,
                         int32_t(std::size(kSmartClickFields)), save);
        ExchangeSettings(Child(root, u"MiscOptions", save), grid, kMiscFields,
                         int32_t(std::size(kMiscFields)), save);
        return;
    }
    IDvXmlNode* element =
        Child(document.FindPath(kSessionDefaultsRoot, save ? TRUE : FALSE), table.element, save);
    switch (command) {
        case kOptionsPageScreen: {
            ExchangeScreenPage(element, grid, defaults, save);
            const IDvScreenSettings& screen = defaults.screen;
            // Built on each call, unlike the static tables above, because the defaults come from
            // the options at run time.
            const IDvSettingField commonFields[] = {
                {0, TOKEN_LINE_BUFFER, Kind::Number, u"TextLineBufferSize", nullptr,
                 screen.textLineBufferSize},
                {0, 5831, Kind::Number, u"VirtualWidth", nullptr, screen.virtualWidth},
                {0, 5832, Kind::Number, u"VirtualHeight", nullptr, screen.virtualHeight},
            };
            ExchangeSettings(Child(element, u"Common", save), grid, commonFields,
                             int32_t(std::size(commonFields)), save);
            break;
        }
        case kOptionsPageConnection:
            ExchangeConnectionPage(element, grid, defaults, save);
            if (save) break;
            // Both protocols' settings are defaults, so both stay shown.
            for (int32_t id : {TOKEN_SSH1, TOKEN_SSH2})
                if (IDvPropertyGridItem* group = Item(grid, id)) group->flags &= uint16_t(~GRID_ITEM_HIDDEN);
            break;
        case kOptionsPageTerminal:
            ExchangeTerminalPage(element, grid, defaults, save);
            break;
        default:
            break;
    }
}

void IDvOptionsDialog::OnInitDialog() {
    SetWindowTextW(window, Page(command).caption);
    BuildPage();
    IDvWideString path;
    GetOptionsPagePath(options, command, path);
    // A file that cannot be read shows the defaults.
    IDvXmlDocument document;
    // Clearing drops whatever a failed load may have left, so the rows are not filled from half a
    // file. Saving is stricter and refuses such a file.
    if (!document.Load(path.Text())) document.Clear();
    ExchangePage(document, false);
    grid.Layout();
    grid.SelectFirstItem(false);
    // Posted, not sent, so the size is handled only after initialisation has returned.
    PostMessageW(window, WM_SIZE, 0, 1);
}

// Handles just a pick on a button row inside the buttons group; everything else, a null item
// included, goes to the shared handler.
void IDvOptionsDialog::OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) {
    if (!item || code != GRIDN_PICK_VALUE || !IsButtonItem(item) || !item->parent ||
        item->parent->id != OPTIONS_BUTTONS) {
        OnDefaultsGridNotify(hwnd, grid, code, item, options);
        return;
    }
    POINT point{};
    grid.GetPopupPoint(item, &point);
    IDvWideString defaultText;
    defaultText.LoadResourceText(kDefaultText, false);
    LPCWSTR chosen = ShowActionMenu(hwnd, defaultText.Text(), point.x, point.y);
    // A null or empty result leaves the row's present action alone.
    if (chosen && *chosen) {
        item->SetText(chosen);
        grid.InvalidateItem(item);
    }
}

// Shared routing for pages of defaults: a pick opens the item's picker, and a change runs the
// dependency rule. Layout and repaint follow only when that rule returns true.
void OnDefaultsGridNotify(HWND hwnd, IDvPropertyGrid& grid, WPARAM code, IDvPropertyGridItem* item,
                          const IDvOptions& options) {
    if (!item || item->id == TOKEN_SSH_PROTOCOL) return;
    if (code == GRIDN_PICK_VALUE) {
        PickTokenEditorValue(hwnd, grid, item, options);
    } else if (code == GRIDN_CHANGED && OnTokenEditorControlChanged(grid, item->id, item, true)) {
        grid.Layout();
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// The General page has a file of its own, while the other pages share one. That sharing is why a
// save has to merge into the existing document.
void GetOptionsPagePath(const IDvOptions& options, UINT command, IDvWideString& path) {
    BuildDataPath(options, DATA_OPTIONS, path);
    path.Append(u"\\", 1);
    LPCWSTR name = command == kOptionsPageGeneral ? kGlobalOptionsFile : kSessionDefaultsFile;
    path.Append(name, lstrlenW(name));
}

int RunOptionsDialog(HWND owner, const IDvOptions& options, UINT command) {
    IDvOptionsDialog dialog(options, command);
    const INT_PTR end = dialog.Run(owner);
    PlaySoundW(nullptr, nullptr, 0);  // a sound preview still playing
    if (end != IDOK) return 0;
    IDvWideString path;
    GetOptionsPagePath(options, command, path);
    // Only a missing file starts empty: writing one page over a file that could not be read
    // would lose the pages and elements it holds.
    IDvXmlDocument document;
    // A successful Load is not enough: complete must hold too, since saving a partly read document
    // would drop the rest of the file.
    if (GetFileAttributesW(path.Text()) != INVALID_FILE_ATTRIBUTES &&
        (!document.Load(path.Text()) || !document.complete)) {
        ShowErrorMessage(owner, kReadFailedText, path.Text());
        return 0;
    }
    dialog.ExchangePage(document, true);
    return SaveXmlWithRetry(owner, document, path.Text()) ? 1 : 0;
}
