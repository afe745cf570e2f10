/*
 * Turns a press on a keybar key into terminal input, and offers two popup menus, one of past text
 * lines and one of macro files. A press is resolved through the key table by page offset and
 * position, then leaves as a key message, a character, a paste, a picked control byte or a history
 * line. What goes to the terminal window is sent, not posted, so records on the stack stay valid
 * until the window has dealt with them. Without a terminal window, keys, control bytes and history
 * lines are dropped.
 */
#include "app/keybar.h"

#include "app/application.h"
#include "app/control_picker.h"
#include "app/manager_commands.h"
#include "app/settings/data_home.h"
#include "app/text_bar.h"
#include "common/file_views/file_menu.h"
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/terminal_window.h"

namespace {

constexpr WCHAR kProgramCaption[] = u"Pelicanterm/Mobile";
constexpr WCHAR kClipboardEmpty[] = u"Clipboard is empty.";
// TrackPopupMenuEx returns 0 when nothing is chosen, so entries count from 1: list entry 0 has
// command 1.
constexpr UINT kFirstHistoryCommand = 1;

// Esc, Tab and Break go out as their character when the terminal window has no sequence for
// them (the platform maps them to 27, 9 and 3).
void SendKeyOrCharacter(IDvApplication& app, UINT virtualKey) {
    IDvTerminalSession& session = *app.host.session;
    HWND terminal = app.host.terminalWindow;
    if (!terminal) return;
    session.suppressedChar = 0;
    // A true result ends the matter, so the character does not go out as well. A key that maps to
    // 0 has no character and sends nothing.
    if (OnKeyDown(&session, virtualKey, 0)) return;
    if (const UINT character = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR))
        SendMessageW(terminal, WM_CHAR, character, 0);
}

}  // namespace

// Rows stand in position order, not in order of kind: Paste has kind 21 but index 14, which makes
// it key 3 of the second page. PressKeybarKey finds a row by its index and then acts on its kind,
// so moving a row moves the key.
const IDvKeybarKey kKeybarKeys[kKeybarKeyCount] = {
    {0, VK_F1, u"F1", 4, u"Nina", 90, 0x868686},
    {1, VK_F2, u"F2", 2, u"Tahoma", 80, 0x606060},
    {2, VK_F3, u"F3", 3, u"Arial", 85, 0x565656},
    {3, VK_F4, u"F4", 6, u"Tahoma", 80, 0x808080},
    {4, VK_F5, u"F5", 2, u"Arial", 100, 0x565656},
    {5, VK_F6, u"F6", 5, u"Tahoma", 90, 0x707070},
    {6, VK_F7, u"F7", 2, u"Nina", 90, 0x9C9C9C},
    {7, VK_F8, u"F8", 6, u"Tahoma", 80, 0x808080},
    {8, VK_F9, u"F9", 2, u"Nina", 80, 0x606060},
    {9, VK_F10, u"F10", 4, u"Nina", 90, 0x868686},
    {10, VK_F11, u"F11", 2, u"Tahoma", 80, 0x606060},
    {11, VK_F12, u"F12", 3, u"Arial", 85, 0x565656},
    {12, VK_ESCAPE, u"Esc", 6, u"Tahoma", 80, 0x808080},
    {13, VK_TAB, u"Tab", 2, u"Arial", 100, 0x565656},
    {21, 0, u"Paste", 5, u"Tahoma", 90, 0x707070},
    {14, VK_INSERT, u"Ins", 2, u"Nina", 90, 0x9C9C9C},
    {16, VK_HOME, u"Home", 6, u"Tahoma", 80, 0x808080},
    {18, VK_PRIOR, u"PgUp", 2, u"Nina", 80, 0x606060},
    {15, VK_DELETE, u"Del", 4, u"Nina", 90, 0x868686},
    {17, VK_END, u"End", 2, u"Tahoma", 80, 0x606060},
    {19, VK_NEXT, u"PgDn", 3, u"Arial", 85, 0x565656},
    {20, VK_CANCEL, u"Break", 6, u"Tahoma", 80, 0x808080},
    {22, 0, u"Ctrl", 2, u"Arial", 100, 0x565656},
    {23, 0, u"Text", 5, u"Tahoma", 90, 0x707070},
};

void PressKeybarKey(IDvApplication& app, int32_t position) {
    // With pageOffset 12, position 1 gives index 12 (Esc) and position 12 gives 23 (Text), the
    // last key. The position needs its own test: on the second page position 0 would give index
    // 11, F12.
    const int32_t index = app.keybar.pageOffset + position - 1;
    if (position < 1 || index >= kKeybarKeyCount) return;
    const IDvKeybarKey& key = kKeybarKeys[index];
    HWND terminal = app.host.terminalWindow;
    switch (key.kind) {
        case KEYBAR_ESCAPE:
        case KEYBAR_TAB:
        case KEYBAR_BREAK:
            SendKeyOrCharacter(app, key.virtualKey);
            break;
        case KEYBAR_PASTE:
            if (!app.host.session->PasteClipboard())
                MessageBoxW(GetActiveWindow(), kClipboardEmpty, kProgramCaption, MB_OK | MB_ICONINFORMATION);
            break;
        case KEYBAR_CTRL: {
            const int32_t code = RunControlCharacterPicker(app, 0, GetActiveWindow());
            // Only a negative code means that there is nothing to send. Code 0 passes and goes out
            // as a NUL byte, which is why the record carries a length.
            if (code >= 0 && terminal) {
                const char byte = char(code);
                IDvSendBytesRecord record{&byte, 1};
                SendMessageW(terminal, WM_TERMINAL_REQUEST, TERMREQ_SEND_BYTES, reinterpret_cast<LPARAM>(&record));
            }
            break;
        }
        case KEYBAR_TEXT:
            ShowTextHistoryMenu(app, app.mainWindow);
            break;
        default:
            // F1 to F12 and the cursor block arrive here. The window gets a key-down message with
            // no key-up after it.
            if (terminal) SendMessageW(terminal, WM_KEYDOWN, key.virtualKey, 0);
            break;
    }
}

void ShowTextHistoryMenu(IDvApplication& app, HWND owner) {
    // The bar's list once it was made in this run, else the history file.
    IDvStringArray items;
    if (app.textBar.comboBox)
        GetTextBarItems(app.textBar, items);
    else
        ReadTextBarHistory(app, items);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (int32_t i = 0; i < items.count; ++i)
        AppendMenuW(menu, MF_STRING, kFirstHistoryCommand + UINT(i), items.items[i]);
    if (items.count == 0) AppendMenuW(menu, MF_STRING | MF_GRAYED, kFirstHistoryCommand, u"No Items");
    // The choice comes back as the return value and the owner gets no WM_COMMAND, which the main
    // window would otherwise look up in its own command tables.
    const UINT chosen =
        UINT(TrackPopupMenuEx(menu, TPM_RIGHTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                              GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), owner, nullptr));
    DestroyMenu(menu);
    HWND terminal = app.host.terminalWindow;
    // With no history the count is 0, so even command 1 of the greyed line fails this test. The
    // terminal window is fetched after the menu has closed, because messages are still handled
    // while it is up.
    if (chosen < kFirstHistoryCommand || chosen - kFirstHistoryCommand >= UINT(items.count) || !terminal) return;
    LPCWSTR text = items.items[chosen - kFirstHistoryCommand];
    IDvSendTextRecord record{text, int32_t(std::char_traits<WCHAR>::length(text))};
    SendMessageW(terminal, WM_TERMINAL_REQUEST, TERMREQ_SEND_TEXT, reinterpret_cast<LPARAM>(&record));
    SendMessageW(terminal, WM_TERMINAL_REQUEST, TERMREQ_SEND_ENTER, 0);
}

void ShowMacroFileMenu(IDvApplication& app, int x, int y, UINT flags) {
    IDvWideString folder;
    BuildDataPath(app.options, DATA_MACRO, folder);
    IDvFileMenu menu;
    menu.extension.Assign(u".txt", 4);
    IDvWideString chosen;
    if (menu.Run(folder.Text(), 0, chosen, x, y, flags)) RunMacroCommand(app, chosen.Text());
}
