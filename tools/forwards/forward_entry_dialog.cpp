/*
 * Turns a forward's text into grid fields and back. The dialog keeps the text in entry: on
 * opening, the grid is built for the forward's type and SplitForwardEntry fills its items; on OK,
 * JoinForwardEntry rebuilds entry from them. The caller reads entry after Run, and only an OK
 * changes it. Both conversions can also be used without the dialog.
 */
#include "tools/forwards/forward_entry_dialog.h"

#include <cstdio>
#include <iterator>

#include "platform/text.h"
#include "tools/options/options_dialog.h"

namespace {

constexpr IDvGridBuildEntry kLocalEntries[] = {
    {0, FORWARD_LOCAL_GROUP},          {GRID_ITEM_TEXT, FORWARD_LOCAL_PORT}, {-1, FORWARD_REMOTE_HOST},
    {GRID_ITEM_TEXT, FORWARD_ADDRESS}, {GRID_ITEM_NUMBER, FORWARD_PORT},
};
constexpr IDvGridBuildEntry kDynamicEntries[] = {
    {0, FORWARD_DYNAMIC_GROUP},
    {GRID_ITEM_TEXT, FORWARD_LOCAL_PORT},
};
constexpr IDvGridBuildEntry kRemoteEntries[] = {
    {0, FORWARD_REMOTE_GROUP},         {GRID_ITEM_TEXT, FORWARD_REMOTE_PORT}, {-1, FORWARD_DESTINATION_HOST},
    {GRID_ITEM_TEXT, FORWARD_ADDRESS}, {GRID_ITEM_NUMBER, FORWARD_PORT},
};

IDvPropertyGridItem* Item(IDvPropertyGrid& grid, int32_t id) {
    return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
}

bool IsBlank(WCHAR c) {
    return c == u' ' || c == u'\t';
}

// Blanks and tabs go from both ends only; those inside the text stay. Null or all-blank text
// appends nothing.
void AppendTrimmed(IDvWideString& out, LPCWSTR text) {
    if (!text) return;
    int32_t length = lstrlenW(text);
    while (length > 0 && IsBlank(*text)) ++text, --length;
    while (length > 0 && IsBlank(text[length - 1])) --length;
    out.Append(text, length);
}

// The search starts just below before, so passing the position of one colon finds the one in front
// of it.
int32_t LastColon(LPCWSTR text, int32_t before) {
    for (int32_t i = before - 1; i >= 0; --i)
        if (text[i] == u':') return i;
    return -1;
}

}  // namespace

void SplitForwardEntry(int32_t type, LPCWSTR text, IDvWideString& first, IDvWideString& address,
                       int32_t& port) {
    if (!text) text = u"";
    const int32_t length = lstrlenW(text);
    address.Assign(u"", 0);
    port = 0;
    if (type == FORWARD_DYNAMIC) {
        first.Assign(length > 0 ? text : u"1080", -1);
        return;
    }
    // Searching from the end leaves colons in the bind host alone. For "8080:host:22" the colons
    // are at 9 and 4, which gives "8080", "host" (9 - 4 - 1 = 4 characters) and 22. A colon at
    // position 0 has nothing before it, so no second search is made.
    const int32_t portColon = LastColon(text, length);
    const int32_t addressColon = portColon > 0 ? LastColon(text, portColon) : -1;
    if (addressColon < 0) {
        first.Assign(text, length);
        return;
    }
    first.Assign(text, addressColon);
    address.Assign(text + addressColon + 1, portColon - addressColon - 1);
    // The port's leading digits; at most five of them make a port.
    int32_t value = 0;
    // The limit on value ends the loop long before an int32_t could overflow. Reading stops at the
    // first other character, and a port without digits is 0.
    for (LPCWSTR p = text + portColon + 1; *p >= u'0' && *p <= u'9' && value < 100000; ++p)
        value = value * 10 + (*p - u'0');
    port = value;
}

void JoinForwardEntry(int32_t type, LPCWSTR first, LPCWSTR address, int32_t port, IDvWideString& out) {
    // out is emptied before the fields are read, so neither first nor address may point into it.
    out.Assign(u"", 0);
    AppendTrimmed(out, first);
    if (type == FORWARD_DYNAMIC) return;
    out.Append(u":", 1);
    AppendTrimmed(out, address);
    char digits[16];
    std::snprintf(digits, sizeof digits, ":%u", unsigned(port));
    // The digits are plain ASCII, so widening each character is enough. The buffer holds the
    // colon, up to ten digits and the terminator.
    for (const char* p = digits; *p; ++p) {
        const WCHAR unit = WCHAR(*p);
        out.Append(&unit, 1);
    }
}

IDvForwardEntryDialog::IDvForwardEntryDialog(int32_t forwardType, LPCWSTR text) : type(forwardType) {
    menuBarId = kOkCancelMenuBar;
    entry.Assign(text ? text : u"", -1);
}

void IDvForwardEntryDialog::OnInitDialog() {
    switch (type) {
        case FORWARD_LOCAL:
            grid.Build(kLocalEntries, int32_t(std::size(kLocalEntries)), 0, {});
            break;
        case FORWARD_REMOTE:
            grid.Build(kRemoteEntries, int32_t(std::size(kRemoteEntries)), 0, {});
            break;
        default:
            grid.Build(kDynamicEntries, int32_t(std::size(kDynamicEntries)), 0, {});
            break;
    }
    IDvWideString first, address;
    int32_t port = 0;
    SplitForwardEntry(type, entry.Text(), first, address, port);
    // The first field has its own id for remote forwards; local and dynamic ones share the other.
    // A dynamic grid has no address or port item, so the two lookups below find nothing there.
    if (IDvPropertyGridItem* item =
            Item(grid, type == FORWARD_REMOTE ? FORWARD_REMOTE_PORT : FORWARD_LOCAL_PORT))
        item->SetText(first.Text());
    if (IDvPropertyGridItem* item = Item(grid, FORWARD_ADDRESS)) item->SetText(address.Text());
    if (IDvPropertyGridItem* item = Item(grid, FORWARD_PORT)) item->value.number = port;
    IDvGridDialog::OnInitDialog();
}

void IDvForwardEntryDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDOK) {
        // An edit still open is ended first, because the fields are read from the items.
        grid.EndEdit(true);
        IDvPropertyGridItem* first =
            Item(grid, type == FORWARD_REMOTE ? FORWARD_REMOTE_PORT : FORWARD_LOCAL_PORT);
        IDvPropertyGridItem* address = Item(grid, FORWARD_ADDRESS);
        IDvPropertyGridItem* port = Item(grid, FORWARD_PORT);
        JoinForwardEntry(type, first ? first->GetTextPtr() : nullptr,
                         address ? address->GetTextPtr() : nullptr, port ? port->value.number : 0, entry);
    }
    // OK goes on to the base class as well, after entry has been rebuilt for the caller.
    IDvGridDialog::OnCommand(hwnd, wParam, lParam);
}
