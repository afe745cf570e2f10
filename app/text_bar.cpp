/*
 * Runs a combo box as an input line with a history. The hook on its edit field turns Enter into a
 * send, which updates the list and passes the text to the terminal window as synchronous requests.
 * While the bar exists the combo box list itself is the history; loading fills it from an XML file
 * and saving writes it back as numbered attributes. Functions that need the combo box do nothing
 * without it, except that the toggle creates it.
 */
#include "app/text_bar.h"

#include <cstdio>
#include <vector>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/main_layout.h"
#include "app/settings/data_home.h"
#include "common/xml_document.h"
#include "platform/controls.h"
#include "terminal/screen/terminal_requests.h"

namespace {

constexpr DWORD kComboStyle = 0x50800042;  // visible child, border, drop-down, scrolling edit
constexpr int kDropDownFactor = 5;
constexpr LRESULT kWantAllKeys = 0x84;  // DLGC_WANTALLKEYS | DLGC_WANTCHARS
constexpr LPCWSTR kHistoryFile = u"\\text.windows.inx";
constexpr LPCWSTR kRoot = u"PelicantermTextWindows";
constexpr LPCWSTR kTextbarPath = u"PelicantermTextWindows/Textbar";

// Reads text.windows.inx of the options folder; path keeps where it is.
void LoadHistoryFile(const IDvApplication& app, IDvWideString& path, IDvXmlDocument& document) {
    BuildDataPath(app.options, DATA_OPTIONS, path);
    path.Append(kHistoryFile, int32_t(std::char_traits<WCHAR>::length(kHistoryFile)));
    document.Load(path.Text());
}

// Sixteen units fit the longest result: 4 letters, up to 11 characters of an int and the
// terminator. The text is plain ASCII, so widening each char is enough.
void ItemName(int number, WCHAR (&name)[16]) {
    char text[16];
    std::snprintf(text, sizeof text, "Item%d", number);
    int i = 0;
    for (; text[i]; ++i) name[i] = WCHAR(text[i]);
    name[i] = 0;
}

// The text of combo item `index`; false when it cannot be read.
bool ItemText(HWND combo, int index, std::vector<WCHAR>& text) {
    // The length excludes the terminator, hence the extra unit below; CB_ERR is negative and means
    // there is no such item.
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length < 0) return false;
    text.assign(size_t(length) + 1, 0);
    return SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data())) >= 0;
}

bool IsSkippedKey(WPARAM key) {
    return key == VK_TAB || key == VK_ESCAPE;
}

}  // namespace

LRESULT IDvTextBarEditHook::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFOCUS:
            SendMessageW(app->mainWindow, WM_COMMAND, IDM_FOCUS_WINDOW, reinterpret_cast<LPARAM>(hwnd));
            break;
        case WM_GETDLGCODE:
            return kWantAllKeys;
        case WM_KEYDOWN:
            if (IsSkippedKey(wParam)) return 0;
            // Enter is not swallowed here: after the line is sent, the key still goes on to the
            // base hook.
            if (wParam == VK_RETURN) SendTextBarLine(*app);
            break;
        case WM_CHAR:
            // TranslateMessage posts these characters separately from the key-down, so stopping
            // the key alone would not keep them from the edit field. 27 is Escape.
            if (wParam == u'\t' || wParam == u'\r' || wParam == 27) return 0;
            break;
        default:
            break;
    }
    return IDvWindowHook::OnMessage(hwnd, message, wParam, lParam);
}

bool CreateTextBar(IDvApplication& app, HWND parent) {
    IDvTextBar& bar = app.textBar;
    RECT client{};
    GetClientRect(parent, &client);
    bar.comboBox = CreateWindowExW(0, WC_COMBOBOX, u"", kComboStyle, 0, 0, client.right, 0, parent, nullptr,
                                   nullptr, nullptr);
    if (!bar.comboBox) return false;
    bar.editHook.app = &app;
    // In a drop-down combo box the edit field is a child window, and typing goes there, so the
    // hook sits on it and not on the combo box.
    if (HWND edit = GetWindow(bar.comboBox, GW_CHILD)) bar.editHook.Attach(edit);
    return true;
}

void DestroyTextBar(IDvTextBar& bar) {
    // The parent may already have destroyed the combo box with its other children, leaving only a
    // stale handle to clear.
    if (bar.comboBox && IsWindow(bar.comboBox)) DestroyWindow(bar.comboBox);
    bar.comboBox = nullptr;
}

bool IsTextBarVisible(const IDvTextBar& bar) {
    return bar.comboBox && IsWindowVisible(bar.comboBox);
}

void ToggleTextBar(IDvApplication& app) {
    IDvTextBar& bar = app.textBar;
    if (bar.comboBox) {
        if (IsWindowVisible(bar.comboBox)) {
            ShowWindow(bar.comboBox, SW_HIDE);
            // A hidden window should not keep the keyboard, so the focus returns to the terminal.
            if (app.host.terminalWindow) SetFocus(app.host.terminalWindow);
        } else {
            ShowWindow(bar.comboBox, SW_SHOW);
            SetFocus(bar.comboBox);
        }
    } else if (CreateTextBar(app, app.mainWindow)) {
        RECT box{};
        GetWindowRect(bar.comboBox, &box);
        // The box was created with height 0, so what it measures now is taken as its closed
        // height; 22 closed gives 110 dropped.
        const int closed = box.bottom - box.top;
        // The platform's combo box takes the height it is given as its dropped height.
        SetWindowPos(bar.comboBox, app.host.terminalWindow, 0, 0, box.right - box.left,
                     closed * kDropDownFactor, SWP_NOMOVE | SWP_NOACTIVATE);
        LoadTextBarHistory(app);
        SetFocus(bar.comboBox);
    }
    // Reached on each path, since showing, hiding and creating all change the space left for the
    // terminal.
    LayoutWindows(app);
}

void SendTextBarLine(IDvApplication& app) {
    HWND combo = app.textBar.comboBox;
    if (!combo) return;
    const int length = GetWindowTextLengthW(combo);
    // One zeroed unit is there even for an empty field, so text[0] can be read below.
    std::vector<WCHAR> text(size_t(length > 0 ? length : 0) + 1, 0);
    if (length > 0) GetWindowTextW(combo, text.data(), length + 1);
    HWND terminal = app.host.terminalWindow;
    if (text[0]) {
        const LRESULT found =
            SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.data()));
        // Index 0 means the line is already on top and the list stays as it is. A higher index is
        // deleted before the line is inserted at the top; a negative result means it is new and is
        // only inserted.
        if (found != 0) {
            if (found > 0) SendMessageW(combo, CB_DELETESTRING, WPARAM(found), 0);
            SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text.data()));
            const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
            // One insertion adds one entry, so dropping the last is enough: an eleventh entry
            // pushes out index 10, the oldest.
            if (count > kTextBarHistorySize) SendMessageW(combo, CB_DELETESTRING, WPARAM(count - 1), 0);
        }
        // The record only points into the local buffer. That holds because SendMessageW returns
        // after the terminal window has handled the request; a posted message would outlive the
        // text.
        IDvSendTextRecord record{text.data(), int32_t(std::char_traits<WCHAR>::length(text.data()))};
        if (terminal)
            SendMessageW(terminal, WM_TERMINAL_REQUEST, TERMREQ_SEND_TEXT, reinterpret_cast<LPARAM>(&record));
    }
    // Without a terminal window nothing is sent, yet the line has entered the history and the
    // field is cleared.
    if (terminal) SendMessageW(terminal, WM_TERMINAL_REQUEST, TERMREQ_SEND_ENTER, 0);
    SetWindowTextW(combo, u"");
}

void ReadTextBarHistory(IDvApplication& app, IDvStringArray& out) {
    out.RemoveAll();
    IDvWideString path;
    IDvXmlDocument document;
    LoadHistoryFile(app, path, document);
    IDvXmlNode* textbar = document.FindPath(kTextbarPath, FALSE);
    if (!textbar) return;
    for (int number = 1; number <= kTextBarHistorySize; ++number) {
        WCHAR name[16];
        ItemName(number, name);
        IDvXmlAttribute* attribute = textbar->FindAttribute(name, FALSE);
        // The first missing number ends the list: with Item1, Item2 and Item4 only two entries are
        // read. An empty value is skipped without ending it.
        if (!attribute) break;
        if (attribute->value && attribute->value[0]) out.Add(attribute->value);
    }
}

void LoadTextBarHistory(IDvApplication& app) {
    HWND combo = app.textBar.comboBox;
    if (!combo) return;
    IDvStringArray entries;
    ReadTextBarHistory(app, entries);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // The combo style has no sorting, so CB_ADDSTRING appends and the file's order, most recent
    // first, is kept.
    for (int32_t i = 0; i < entries.count; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries.items[i]));
    SetWindowTextW(combo, u"");
}

void SaveTextBarHistory(IDvApplication& app) {
    HWND combo = app.textBar.comboBox;
    if (!combo) return;
    IDvWideString path;
    IDvXmlDocument document;
    // The existing file is loaded before it is changed, so that saving replaces the history
    // entries and not the whole document.
    LoadHistoryFile(app, path, document);
    document.FindPath(kRoot, TRUE);
    IDvXmlNode* textbar = document.FindPath(kTextbarPath, TRUE);
    if (!textbar) return;
    // Old entries go first; otherwise a list that shrank from 7 to 3 would leave Item4 to Item7
    // behind.
    textbar->RemoveAllAttributes();
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    int number = 0;
    std::vector<WCHAR> text;
    for (int index = 0; index < count; ++index) {
        if (!ItemText(combo, index, text) || !text[0]) continue;
        WCHAR name[16];
        // The number grows only for items that are written. If the second of three cannot be read,
        // the others become Item1 and Item2, without a gap at which reading would stop.
        ItemName(++number, name);
        textbar->SetAttribute(name, text.data());
    }
    document.Save(path.Text());
}

// Takes the live list, not the file, and unlike saving it keeps empty items.
void GetTextBarItems(const IDvTextBar& bar, IDvStringArray& out) {
    out.RemoveAll();
    if (!bar.comboBox) return;
    const LRESULT count = SendMessageW(bar.comboBox, CB_GETCOUNT, 0, 0);
    std::vector<WCHAR> text;
    for (int index = 0; index < count; ++index)
        if (ItemText(bar.comboBox, index, text)) out.Add(text.data());
}
