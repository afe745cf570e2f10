#include "app/recent_sessions.h"

#include <string_view>

#include "app/settings/data_home.h"
#include "common/kit/wait_cursor.h"
#include "common/xml_document.h"

namespace {

constexpr LPCWSTR kRecentFile = u"\\recent.sessions.inx";
constexpr LPCWSTR kRoot = u"PelicantermRecentSessions";
constexpr LPCWSTR kItem = u"Item";
constexpr LPCWSTR kUrl = u"URL";
constexpr LPCWSTR kCapture = u"StartSessionDataCapture";
constexpr LPCWSTR kNone = u"(none)";

bool IsItem(const IDvXmlNode* node) {
    return node->name && std::u16string_view(node->name) == kItem;
}

LPCWSTR UrlOf(IDvXmlNode* node) {
    IDvXmlAttribute* attribute = node->FindAttribute(kUrl, FALSE);
    return attribute && attribute->value ? attribute->value : u"";
}

// Reads recent.sessions.inx of the product folder; path keeps where it is.
void LoadRecentFile(const IDvOptions& options, IDvWideString& path, IDvXmlDocument& document) {
    BuildDataPath(options, DATA_PRODUCT, path);
    path.Append(kRecentFile, int32_t(std::char_traits<WCHAR>::length(kRecentFile)));
    document.Load(path.Text());
}

// The address without the password of its user part: the ':' and what follows it up to the '@'
// of "scheme://user:password@host".
void WithoutPassword(LPCWSTR text, IDvWideString& out) {
    const std::u16string_view address(text);
    out.Assign(text, -1);
    const size_t scheme = address.find(u"://");
    const size_t start = scheme == std::u16string_view::npos ? 0 : scheme + 3;
    const size_t at = address.find(u'@', start);
    if (at == std::u16string_view::npos) return;
    const size_t colon = address.find(u':', start);
    if (colon == std::u16string_view::npos || colon > at) return;
    out.Assign(text, int32_t(colon));
    out.Append(text + at, int32_t(address.size() - at));
}

}  // namespace

void AddRecentSession(const IDvOptions& options, LPCWSTR text, bool capture) {
    if (!text || !text[0]) return;
    IDvWideString address;
    WithoutPassword(text, address);
    const std::u16string_view wanted(address.Text(), size_t(address.length));
    IDvWaitCursor wait;
    IDvWideString path;
    IDvXmlDocument document;
    LoadRecentFile(options, path, document);
    IDvXmlNode* root = document.FindPath(kRoot, TRUE);
    if (!root) return;
    LPCWSTR flag = capture ? u"1" : u"0";
    bool found = false;
    int others = 0;
    IDvXmlNode* previous = nullptr;
    for (IDvXmlNode* node = root->firstChild; node; previous = node, node = node->next) {
        if (!IsItem(node)) continue;
        if (std::u16string_view(UrlOf(node)) == wanted) {
            node->SetAttribute(kCapture, flag);
            if (previous) {
                previous->next = node->next;
                node->next = root->firstChild;
                root->firstChild = node;
            }
            found = true;
            break;
        }
        if (++others == kMaxRecentSessions) {
            // The new item makes this one the eleventh.
            previous->next = node->next;
            node->next = nullptr;
            node->FreeChain();
            break;
        }
    }
    if (!found) {
        IDvXmlNode* item = root->PrependChild(kItem);
        if (!item) return;
        item->SetAttribute(kUrl, address.Text());
        item->SetAttribute(kCapture, flag);
    }
    document.Save(path.Text());
}

void ClearRecentSessions(const IDvOptions& options) {
    IDvWideString path;
    IDvXmlDocument document;
    LoadRecentFile(options, path, document);
    IDvXmlNode* root = document.FindPath(kRoot, FALSE);
    if (!root) return;
    root->RemoveChildren(kItem, TRUE);
    document.Save(path.Text());
}

bool FillRecentMenu(const IDvOptions& options, HMENU menu) {
    if (!menu || GetMenuItemCount(menu) < 1 || GetMenuItemID(menu, 0) != IDM_RECENT_FIRST) return false;
    IDvWaitCursor wait;
    for (UINT id = IDM_RECENT_FIRST; id <= IDM_RECENT_LAST; ++id) DeleteMenu(menu, id, MF_BYCOMMAND);
    IDvWideString path;
    IDvXmlDocument document;
    LoadRecentFile(options, path, document);
    UINT next = IDM_RECENT_FIRST;
    if (IDvXmlNode* root = document.FindPath(kRoot, FALSE)) {
        for (IDvXmlNode* node = root->firstChild; node && next <= IDM_RECENT_LAST; node = node->next) {
            if (!IsItem(node) || !UrlOf(node)[0]) continue;
            if (!AppendMenuW(menu, MF_STRING, next, UrlOf(node))) continue;
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_DATA;
            info.dwItemData = ULONG_PTR(node->GetIntAttribute(kCapture, 0) != 0);
            SetMenuItemInfoW(menu, next, FALSE, &info);
            ++next;
        }
    }
    if (next == IDM_RECENT_FIRST) AppendMenuW(menu, MF_STRING | MF_GRAYED, IDM_RECENT_FIRST, kNone);
    return true;
}
