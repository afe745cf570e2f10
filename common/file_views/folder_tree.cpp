// The folder tree's items: filling branches from the device's folders, paths, finding and
// selecting, sorting and the expansion rules.
#include "common/file_views/folder_tree.h"

#include <cstdlib>
#include <set>
#include <vector>

#include "common/file_utils.h"
#include "common/kit/icon_strip.h"
#include "common/kit/wait_cursor.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/text.h"

namespace {

// A state image index serves as the mark of an item whose children have not been fully listed yet,
// so no separate record per item is needed.
constexpr UINT kUnlistedState = INDEXTOSTATEIMAGEMASK(1);

// Null stays null and means that no extension is set. The copy is released with std::free.
LPWSTR CopyText(LPCWSTR text) {
    return text ? DuplicateWideText(text, -1) : nullptr;
}

// The first two values are item handles, which SortChildren stores as the items' parameters just
// before sorting; the third is the tree itself.
int CompareThroughTree(LPARAM first, LPARAM second, LPARAM tree) {
    return reinterpret_cast<const IDvFolderTree*>(tree)->CompareItems(reinterpret_cast<HTREEITEM>(first),
                                                                      reinterpret_cast<HTREEITEM>(second));
}

// Folder names compare without regard to case on the device.
struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return lstrcmpiW(a.c_str(), b.c_str()) < 0;
    }
};

}  // namespace

HIMAGELIST BuildFolderTreeImageList() {
    IDvIconStrip strip{};
    strip.keyColour = kIconKeyColour;
    // The positions in this list must agree with the kTreeImage constants, because InsertItem
    // stores those as image indexes and GetItemKind reads an item's kind back from them.
    const IDvIconPick picks[] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}};
    return BuildIconImageList(strip, picks, 4);
}

IDvFolderTree::IDvFolderTree() {
    rootLabel.Assign(u"My Device", -1);
}

// Undoes the subclassing before the window is let go. The procedure is restored before the user
// data is cleared, so TreeProc is never left in place without its object. A window that is already
// destroyed is not touched.
HWND IDvFolderTree::Detach() {
    if (window && previousProc_ && IsWindow(window)) {
        SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
        SetWindowLongPtrW(window, GWL_USERDATA, 0);
    }
    previousProc_ = nullptr;
    return IDvWindow::Detach();
}

IDvFolderTree::~IDvFolderTree() {
    // Detach runs first and yields the handle, so the messages of the destruction go to the
    // control's own procedure and not to a half-destroyed object.
    if (window && IsWindow(window)) DestroyWindow(Detach());
    std::free(extension);
    std::free(companionExtension);
    if (imageList) ImageList_Destroy(imageList);
}

// Takes effect at the next Refresh; items already shown stay. Without a label the last part of the
// path is used: "\Data\Work" shows as "Work". A path that ends in a backslash leaves no text for
// that, and InsertItem refuses an empty name, so such a root needs a label of its own.
void IDvFolderTree::SetRoot(LPCWSTR folder, LPCWSTR label) {
    rootFolder.Reset(folder);
    if (label) {
        rootLabel.Reset(label);
        return;
    }
    LPCWSTR last = rootFolder.Text();
    for (LPCWSTR p = last; *p; ++p) {
        if (*p == u'\\') last = p + 1;
    }
    rootLabel.Reset(last);
}

// A null extension makes a tree of folders only, and the companion is then dropped as well. The
// old strings are freed before the new ones are copied, so the arguments must not point into them.
void IDvFolderTree::SetFileTypes(LPCWSTR fileExtension, LPCWSTR companion) {
    std::free(extension);
    std::free(companionExtension);
    extension = CopyText(fileExtension);
    companionExtension = extension ? CopyText(companion) : nullptr;
}

// The tree takes ownership and destroys the list it held before, unless it is the same one. Before
// the window exists the list is only stored; Create hands it to the control.
void IDvFolderTree::SetImageList(HIMAGELIST list) {
    if (imageList && imageList != list) ImageList_Destroy(imageList);
    imageList = list;
    if (window) SendMessageW(window, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
}

// Builds the control, fills it and applies the preset selection. The window handle is already set
// while it is filled, so the parent can pass the notifications that arrive meanwhile on to
// OnNotify.
BOOL IDvFolderTree::Create(HWND parent, const void*, int, DWORD style) {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&init);
    RECT client{};
    GetClientRect(parent, &client);
    IDvPlacement placement{0, 0, int(client.right), int(client.bottom)};
    if (!IDvWindow::Create(parent, WC_TREEVIEW, style, placement, 0)) return FALSE;
    SendMessageW(window, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(imageList));
    Refresh(false);
    // A preset path that begins with a backslash is taken to include the root folder; any other is
    // relative to it.
    if (selectedPath.length > 0 || selectedKind != kFolderTreeNone)
        SelectPath(selectedPath.Text(), selectedKind,
                   selectedPath.length > 0 && selectedPath.Text()[0] == u'\\');
    // The subclassing comes last, so TreeProc sees nothing of the first filling. The object's
    // address is stored before the procedure that may need it.
    SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previousProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&IDvFolderTree::TreeProc)));
    return TRUE;
}

void IDvFolderTree::Refresh(bool keepSelection) {
    IDvWaitCursor wait;
    IDvWideString path;
    int32_t kind = kFolderTreeNone;
    // The selection must be saved before the items are deleted. It is taken without root folder
    // and extension, the form in which SelectPath compares it with the labels below.
    if (keepSelection) GetItemPath(path, &kind, Selection(), false, false);
    SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    HTREEITEM root = InsertItem(nullptr, rootLabel.Text(), kTreeImageRoot);
    if (!root) return;
    // One child is enough here: it makes the root expandable. The root is still marked as
    // unlisted, so the expansion that follows sends a notification, and OnItemExpanding then lists
    // it in full.
    FillChildren(root, true);
    SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    // If the item is gone, its nearest remaining ancestor is selected: after "Work\old" was
    // deleted, "Work" is.
    if (keepSelection && kind != kFolderTreeNone) SelectPath(path.Text(), kind, false);
    // Covers a refresh that kept no selection; the root is then the starting point.
    if (!Selection()) {
        SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
        SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    }
}

// ---- items

HTREEITEM IDvFolderTree::Root() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_GETNEXTITEM, TVGN_ROOT, 0));
}
HTREEITEM IDvFolderTree::Selection() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_GETNEXTITEM, TVGN_CARET, 0));
}
HTREEITEM IDvFolderTree::Parent(HTREEITEM item) const {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(window, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM IDvFolderTree::FirstChild(HTREEITEM item) const {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(window, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM IDvFolderTree::NextSibling(HTREEITEM item) const {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(window, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}

// The image is the only record of an item's kind, so changing an item's image changes how it is
// treated. Storage cards have their own picture but count as folders.
int32_t IDvFolderTree::GetItemKind(HTREEITEM item) const {
    if (!item) return kFolderTreeNone;
    TVITEMW get{};
    get.mask = TVIF_IMAGE;
    get.hItem = item;
    if (!SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get))) return kFolderTreeNone;
    switch (get.iImage) {
        case kTreeImageRoot:
            return kFolderTreeRoot;
        case kTreeImageFolder:
        case kTreeImageCard:
            return kFolderTreeFolder;
        case kTreeImageFile:
            return kFolderTreeFile;
        default:
            return kFolderTreeNone;
    }
}

// A null item or a failed request gives an empty text and 0. The buffer holds MAX_PATH characters
// and a terminator.
int32_t IDvFolderTree::GetItemText(HTREEITEM item, IDvWideString& out) const {
    WCHAR text[MAX_PATH + 1] = {};
    TVITEMW get{};
    get.mask = TVIF_TEXT;
    get.hItem = item;
    get.pszText = text;
    get.cchTextMax = MAX_PATH + 1;
    if (!item || !SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get))) text[0] = 0;
    out.Assign(text, -1);
    return out.length;
}

bool IDvFolderTree::IsUnlisted(HTREEITEM item) const {
    TVITEMW get{};
    get.mask = TVIF_STATE;
    get.hItem = item;
    get.stateMask = TVIS_STATEIMAGEMASK;
    return item && SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)) &&
           (get.state & TVIS_STATEIMAGEMASK) == kUnlistedState;
}

// The mask limits the change to the state image, so bold and expanded states survive.
void IDvFolderTree::SetUnlisted(HTREEITEM item, bool unlisted) {
    TVITEMW set{};
    set.mask = TVIF_STATE;
    set.hItem = item;
    set.stateMask = TVIS_STATEIMAGEMASK;
    set.state = unlisted ? kUnlistedState : 0;
    SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set));
}

// With the root folder "\Data", the file "a" in "Work" and the extension ".txt", the plain path is
// "Work\a", with the extension "Work\a.txt", and with both "\Data\Work\a.txt". The root item gives
// an empty relative path and still returns TRUE; a null item gives FALSE, an empty path and the
// kind kFolderTreeNone.
BOOL IDvFolderTree::GetItemPath(IDvWideString& out, int32_t* kind, HTREEITEM item, bool prefixRootFolder,
                                bool addExtension) const {
    out.Assign(u"", 0);
    if (kind) *kind = kFolderTreeNone;
    if (!item) return FALSE;
    const int32_t itemKind = GetItemKind(item);
    if (kind) *kind = itemKind;
    // Labels from the item upwards, then joined from the top.
    std::vector<IDvWideString> labels;
    // Stops at the item without a parent, so the root's label, which is only a display name, never
    // gets into a path.
    for (HTREEITEM at = item; at && Parent(at); at = Parent(at)) {
        labels.emplace_back();
        GetItemText(at, labels.back());
    }
    // The index is unsigned, so it is tested before it is lowered and the body sees size - 1 down
    // to 0. Entry 0 is the item itself and gets no backslash after it.
    for (size_t i = labels.size(); i-- > 0;) {
        out.Append(labels[i].Text(), labels[i].length);
        if (i > 0) out.Append(u"\\", 1);
    }
    if (addExtension && itemKind == kFolderTreeFile && extension) out.Append(extension, lstrlenW(extension));
    if (prefixRootFolder) PrependRootFolder(out);
    return TRUE;
}

// Exactly one backslash joins the two: the root "\" with "Data" gives "\Data". An empty root
// folder counts as "\", and an empty path after "\Data" gives "\Data\".
void IDvFolderTree::PrependRootFolder(IDvWideString& path) const {
    IDvWideString full(rootFolder.Text());
    if (full.length == 0 || full.Text()[full.length - 1] != u'\\') full.Append(u"\\", 1);
    full.Append(path.Text(), path.length);
    path.Assign(full.Text(), full.length);
}

// Returns null for an empty name or a failed insert. Children go to the end in the order found,
// since SortChildren orders them afterwards. A null parent puts the item at the top level.
HTREEITEM IDvFolderTree::InsertItem(HTREEITEM parent, LPCWSTR name, int image) {
    if (!name || !name[0]) return nullptr;
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    insert.item.pszText = const_cast<LPWSTR>(name);
    insert.item.iImage = insert.item.iSelectedImage = image;
    insert.item.stateMask = TVIS_STATEIMAGEMASK | TVIS_BOLD;
    // Files have no children to list, so only folders, cards and the root carry the mark.
    if (image != kTreeImageFile) insert.item.state = kUnlistedState;
    if (image == kTreeImageRoot) insert.item.state |= TVIS_BOLD;
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Lists the folder of an item in one of two ways. With firstOnly it stops after one child, just
// enough to give the item an expand button without reading the whole folder. Without it everything
// is inserted and sorted. Neither way changes the item's unlisted mark; OnItemExpanding clears it
// after a full listing.
void IDvFolderTree::FillChildren(HTREEITEM item, bool firstOnly) {
    if (!item || GetItemKind(item) == kFolderTreeFile) return;
    IDvWideString path;
    GetItemPath(path, nullptr, item, true, false);
    path.EnsureTrailingChar(u'\\');
    // Removes the children of an earlier listing, such as the single one from a first-only pass,
    // which would otherwise appear twice. It also resets the control's expanded-once flag, without
    // which a later TVM_EXPAND would send no notification and the item would not be listed.
    SendMessageW(window, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(item));

    std::set<std::u16string, NoCaseLess> cards;
    // Cards are looked for only directly under the device root, and only for a full listing: the
    // single child of a first-only pass is replaced later, so its picture does not matter.
    if (!firstOnly && lstrcmpW(path.Text(), u"\\") == 0) {
        WIN32_FIND_DATAW card;
        HANDLE search = FindFirstFlashCard(&card);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                card.cFileName[MAX_PATH - 1] = 0;
                cards.insert(card.cFileName);
            } while (FindNextFlashCard(search, &card));
            FindClose(search);
        }
    }

    bool inserted = false;
    IDvWideString pattern(path.Text());
    pattern.Append(u"*.*", 3);
    WIN32_FIND_DATAW found;
    // The limit to directories is only a hint to the file system and files may come back as well,
    // so the attribute is still tested below.
    HANDLE search = FindFirstFileExW(pattern.Text(), FindExInfoStandard, &found,
                                     FindExSearchLimitToDirectories, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            found.cFileName[MAX_PATH - 1] = 0;
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                lstrcmpiW(found.cFileName, u".") == 0 || lstrcmpiW(found.cFileName, u"..") == 0)
                continue;
            // The set ignores case, so a card's folder is recognised even if the two searches
            // spell its name differently.
            const int image = cards.count(found.cFileName) ? kTreeImageCard : kTreeImageFolder;
            // The insert stands left of the ||, so it runs for every folder; the other way round
            // it would be skipped once one had been inserted.
            inserted = InsertItem(item, found.cFileName, image) != nullptr || inserted;
        } while (!(firstOnly && inserted) && FindNextFileW(search, &found));
        FindClose(search);
    }
    // Files come second, and a first-only pass that has already found a folder skips this search.
    if (extension && !(firstOnly && inserted)) {
        pattern.Assign(path.Text(), path.length);
        pattern.Append(u"*", 1);
        pattern.Append(extension, lstrlenW(extension));
        search = FindFirstFileW(pattern.Text(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            IDvWideString name;
            do {
                found.cFileName[MAX_PATH - 1] = 0;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                // The wildcard only narrows the search; the exact test is made here, and a
                // negative result drops the file. The label loses the extension, "a.txt" becoming
                // "a", and GetItemPath adds it again on request.
                const int32_t stem = MatchExtension(found.cFileName, extension);
                if (stem < 0) continue;
                name.Assign(found.cFileName, stem);
                inserted = InsertItem(item, name.Text(), kTreeImageFile) != nullptr || inserted;
            } while (!(firstOnly && inserted) && FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    // A first-only pass has at most one child, so there is nothing to sort.
    if (!firstOnly) SortChildren(item);
}

void IDvFolderTree::SortChildren(HTREEITEM item) {
    // The control compares the items' parameters: each child carries its own handle.
    for (HTREEITEM child = FirstChild(item); child; child = NextSibling(child)) {
        TVITEMW set{};
        set.mask = TVIF_PARAM;
        set.hItem = child;
        set.lParam = reinterpret_cast<LPARAM>(child);
        SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set));
    }
    // The last field comes back as the third argument of CompareThroughTree, which is how a plain
    // function reaches this tree.
    TVSORTCB sort{item, &CompareThroughTree, reinterpret_cast<LPARAM>(this)};
    SendMessageW(window, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

// Puts folders before files whatever their names: the folder "z" comes before the file "a". Cards
// count as folders and are sorted among them.
int IDvFolderTree::CompareItems(HTREEITEM first, HTREEITEM second) const {
    const bool firstIsFile = GetItemKind(first) == kFolderTreeFile;
    const bool secondIsFile = GetItemKind(second) == kFolderTreeFile;
    if (firstIsFile != secondIsFile) return firstIsFile ? 1 : -1;
    IDvWideString a, b;
    GetItemText(first, a);
    GetItemText(second, b);
    return lstrcmpW(a.Text(), b.Text());
}

// The kind has to match as well as the name, because labels lack the extension: a folder "a" and a
// file "a.txt" both show as "a". Case is ignored.
HTREEITEM IDvFolderTree::ChildNamed(HTREEITEM parent, LPCWSTR name, int32_t kind) const {
    IDvWideString label;
    for (HTREEITEM child = FirstChild(parent); child; child = NextSibling(child)) {
        GetItemText(child, label);
        if (lstrcmpiW(label.Text(), name) == 0 && GetItemKind(child) == kind) return child;
    }
    return nullptr;
}

// Walks down from the root one component at a time and returns the deepest item it could match;
// found is TRUE only when the whole path and the kind matched. For "Work\old" without an "old" it
// returns "Work" and FALSE. Branches are listed as they are expanded, which needs a parent window
// that passes the notifications to OnNotify.
HTREEITEM IDvFolderTree::FindPath(LPCWSTR path, int32_t kind, bool pathIncludesRoot, int32_t, BOOL* found) {
    if (found) *found = FALSE;
    if (!path) return nullptr;
    if (pathIncludesRoot) {
        const int32_t n = rootFolder.length;
        IDvWideString head;
        // Takes at most as many characters as the root folder has, so a shorter path fails the
        // length test below.
        head.Assign(path, std::min(n, lstrlenW(path)));
        if (head.length != n || lstrcmpiW(head.Text(), rootFolder.Text()) != 0) return nullptr;
        path += n;
        // The root folder "\Data" holds "\Data\x", not "\Database".
        if (n > 0 && *path && *path != u'\\' && rootFolder.Text()[n - 1] != u'\\') return nullptr;
    }
    while (*path == u'\\') ++path;
    HTREEITEM current = Root();
    if (!current) return nullptr;
    // The children exist only after this expansion, so it must come before the search among them.
    SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(current));
    if (!*path) {
        // Nothing is left but the root, which is an exact match only if a root was asked for.
        if (found) *found = kind == kFolderTreeRoot;
        return current;
    }
    IDvWideString component;
    for (;;) {
        LPCWSTR end = path;
        while (*end && *end != u'\\') ++end;
        component.Assign(path, int32_t(end - path));
        // A single backslash at the end still makes this the last component: "Work\" is treated
        // like "Work". The end is tested first, so nothing is read past the terminator.
        const bool last = !*end || !end[1];
        if (last) {
            HTREEITEM item = ChildNamed(current, component.Text(), kind);
            if (item && found) *found = TRUE;
            return item ? item : current;
        }
        // A component in the middle must be a folder; a file of the same name cannot be entered.
        HTREEITEM next = ChildNamed(current, component.Text(), kFolderTreeFolder);
        if (!next) return current;
        SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(next));
        current = next;
        path = end + 1;
    }
}

// Selects the nearest item even if the exact one is missing, and then returns FALSE. The selection
// stays as it was only when FindPath gives nothing: a null path, a different root folder or an
// empty tree.
BOOL IDvFolderTree::SelectPath(LPCWSTR path, int32_t kind, bool pathIncludesRoot) {
    BOOL found = FALSE;
    HTREEITEM item = FindPath(path, kind, pathIncludesRoot, 0, &found);
    if (!item) return FALSE;
    SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SendMessageW(window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    return found;
}

LRESULT IDvFolderTree::OnNotify(const NMHDR* header) {
    if (!header || header->hwndFrom != window) return 0;
    if (header->code == TVN_BEGINLABELEDIT) {
        const auto* info = reinterpret_cast<const NMTVDISPINFOW*>(header);
        // TRUE cancels the edit, so the root's label cannot be changed by the user.
        return info->item.hItem == Root() ? TRUE : FALSE;
    }
    if (header->code == TVN_ITEMEXPANDING)
        return OnItemExpanding(reinterpret_cast<const NMTREEVIEWW*>(header));
    return 0;
}

LRESULT IDvFolderTree::OnItemExpanding(const NMTREEVIEWW* info) {
    HTREEITEM item = info->itemNew.hItem;
    // TVE_TOGGLE covers both the expand and collapse bits, so the mask drops extra flags such as
    // the reset. TRUE refuses the action, which keeps the root open.
    if ((info->action & TVE_TOGGLE) == TVE_COLLAPSE) return item == Root() ? TRUE : FALSE;
    // A branch is listed once; reopening it does not read the folder again until a refresh
    // rebuilds the tree.
    if (!IsUnlisted(item)) return FALSE;
    IDvWaitCursor wait;
    FillChildren(item, false);
    // Only this item's mark is cleared. The children keep theirs through the first-only pass
    // below, so each is listed in full when it is opened itself.
    SetUnlisted(item, false);
    // Each child gets an expand button only when it has something to show.
    for (HTREEITEM child = FirstChild(item); child; child = NextSibling(child)) FillChildren(child, true);
    // FALSE lets the control go on with the expansion, now with the children in place.
    return FALSE;
}
