/*
 * Shows a comma-separated list of names as rows that the user can switch on or off and reorder,
 * and turns the rows back into such a list on OK. The list view is the only store while the dialog
 * is open: a row's image tells whether it is enabled, and its position is its rank. Fill builds
 * the rows, MoveRow makes each later change, and GetResult reads them back. Everything relies on
 * the enabled rows forming one unbroken block at the top, with the disabled ones sorted below it.
 */
#include "tools/editors/method_order_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/window_error_message.h"
#include "common/kit/window_painting.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/text.h"

namespace {

constexpr UINT kResetQuestion = 2310;  // "Reset to defaults?"
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER;
constexpr int kMarkSize = 16;

// The names of a comma-separated list; empty pieces dropped, nothing trimmed.
std::vector<std::u16string> SplitNames(LPCWSTR text) {
    // "a,,b" gives "a" and "b", and null gives no names. A blank after a comma stays part of the
    // name, so "a, b" yields " b", which then matches no "b" in Fill.
    std::vector<std::u16string> names;
    std::u16string_view rest = text ? std::u16string_view(text) : std::u16string_view();
    while (!rest.empty()) {
        const size_t comma = rest.find(u',');
        const std::u16string_view piece = rest.substr(0, comma);
        if (!piece.empty()) names.emplace_back(piece);
        if (comma == std::u16string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

// Two 16-pixel marks on white: an empty grey box (disabled) and a box with a green tick
// (enabled).
HIMAGELIST BuildMarks() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2 * kMarkSize;
    // A negative height makes the bitmap top-down, so row 0 of the pixels is the top row. At 32
    // bits a pixel the rows need no padding, which is why the stride below can be counted in
    // pixels.
    info.bmiHeader.biHeight = -kMarkSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!strip || !bits) return nullptr;
    auto* pixels = static_cast<uint32_t*>(bits);
    const int stride = 2 * kMarkSize;
    // Cell 1, x 4, y 8 is pixel 8 * 32 + 16 + 4 = 276. Nothing checks the range, so x and y must
    // stay within 0 to 15.
    auto put = [&](int cell, int x, int y, uint32_t rgb) { pixels[y * stride + cell * kMarkSize + x] = rgb; };
    for (int y = 0; y < kMarkSize; ++y)
        for (int x = 0; x < stride; ++x) pixels[y * stride + x] = 0xFFFFFF;
    for (int cell = 0; cell < 2; ++cell) {
        const uint32_t frame = cell == kMethodEnabledImage ? 0x206020 : 0x808080;
        for (int i = 2; i <= 13; ++i) {
            put(cell, i, 2, frame);
            put(cell, i, 13, frame);
            put(cell, 2, i, frame);
            put(cell, 13, i, frame);
        }
    }
    // The tick: down from (4,8) to (6,10), then up to (11,5), two pixels thick.
    const uint32_t tick = 0x10A010;
    for (int i = 0; i <= 2; ++i) {
        put(kMethodEnabledImage, 4 + i, 8 + i, tick);
        put(kMethodEnabledImage, 4 + i, 9 + i, tick);
    }
    for (int i = 0; i <= 5; ++i) {
        put(kMethodEnabledImage, 6 + i, 10 - i, tick);
        put(kMethodEnabledImage, 6 + i, 11 - i, tick);
    }
    HIMAGELIST marks = ImageList_Create(kMarkSize, kMarkSize, ILC_COLOR, 2, 0);
    // The strip is twice as wide as an image, so one call adds two images, and their indexes are
    // the cell numbers used above. The image list takes a copy, so the strip is deleted whether or
    // not this succeeds.
    if (marks && ImageList_Add(marks, strip, nullptr) < 0) {
        ImageList_Destroy(marks);
        marks = nullptr;
    }
    DeleteObject(strip);
    return marks;
}

}  // namespace

IDvMethodOrderDialog::~IDvMethodOrderDialog() {
    // The window goes before the images it draws with. The control was told to share the image
    // list, so freeing it falls to this destructor.
    if (list.window) DestroyWindow(list.Detach());
    if (marks_) ImageList_Destroy(marks_);
}

INT_PTR IDvMethodOrderDialog::Run(HWND owner, LPCWSTR captionText, LPCWSTR current, LPCWSTR defaults,
                                  LPCWSTR full) {
    caption.Assign(captionText, -1);
    // currentList is both input and output. Only OK overwrites it, so after a cancel it still
    // holds the text given here.
    currentList.Assign(current, -1);
    defaultList.Assign(defaults, -1);
    fullList.Assign(full, -1);
    // An LPARAM carries a bare address, so the pointer is converted to the base class first and
    // can be turned back into that same type.
    return RunDialogTemplate(owner, &IDvDialog::DialogProc,
                             reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)), kDialogFace,
                             kSettingsDialogPoints, kFullScreenDialogStyle);
}

void IDvMethodOrderDialog::Open(HWND hwnd) {
    window = hwnd;
    if (!InitFullScreenDialog(hwnd, kMethodOrderMenuBar, &menuBar)) return;
    // The list view's window class has to be registered before Create can use it.
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    if (!list.Create(hwnd, WC_LISTVIEW, kListStyle, IDvPlacement{}, kMethodListId)) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    list.HandleEnterKey();
    if (!marks_) marks_ = BuildMarks();
    SendMessageW(list.window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(marks_));
    // Without this style the control would destroy the image list along with itself, and the
    // destructor would then free marks_ a second time.
    SetWindowLongW(list.window, GWL_STYLE, GetWindowLongW(list.window, GWL_STYLE) | LVS_SHAREIMAGELISTS);
    LVCOLUMNW column{};
    // A report view shows its items only when it has a column, so one must exist although the
    // header is hidden.
    column.mask = LVCF_WIDTH;
    SendMessageW(list.window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    Fill(currentList.Text());
    Layout();
    SetFocus(list.window);
}

void IDvMethodOrderDialog::Layout() {
    RECT client{};
    GetClientRect(window, &client);
    const int top = MeasureDialogHeader(window, caption.Text(), true);
    list.Resize(RECT{0, top, client.right, client.bottom});
}

int IDvMethodOrderDialog::RowCount() const {
    return int(SendMessageW(list.window, LVM_GETITEMCOUNT, 0, 0));
}

// An index out of range, such as -1, makes the query fail and so counts as not enabled.
bool IDvMethodOrderDialog::IsEnabledRow(int index) const {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    return SendMessageW(list.window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) &&
           item.iImage == kMethodEnabledImage;
}

// Stops at the first row that is not enabled, so the result is also the index of the first
// disabled row. Rows on, on, off, off give 2.
int IDvMethodOrderDialog::EnabledCount() const {
    const int rows = RowCount();
    int n = 0;
    while (n < rows && IsEnabledRow(n)) ++n;
    return n;
}

void IDvMethodOrderDialog::InsertRow(int index, LPCWSTR name, bool enabled) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<LPWSTR>(name);
    item.iImage = enabled ? kMethodEnabledImage : kMethodDisabledImage;
    SendMessageW(list.window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// With the full list "a,b,c,d" and the text "c,a,c", the last c goes in first, a is put above it,
// and the first c finds nothing left to match. The rows become a, c, then b, d disabled, so a
// repeated name keeps its last place. Names that the full list lacks are dropped and will be
// missing from the result too.
void IDvMethodOrderDialog::Fill(LPCWSTR listText) {
    SendMessageW(list.window, LVM_DELETEALLITEMS, 0, 0);
    std::vector<std::u16string> full = SplitNames(fullList.Text());
    const std::vector<std::u16string> given = SplitNames(listText);
    // From the last name to the first, each inserted at the top, so the rows keep the list's
    // order; a name found is taken out of the full list, so a repeated name shows once.
    for (auto name = given.rbegin(); name != given.rend(); ++name) {
        for (size_t i = full.size(); i-- > 0;) {
            if (lstrcmpiW(full[i].c_str(), name->c_str()) != 0) continue;
            InsertRow(0, full[i].c_str(), true);
            full.erase(full.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    // ToggleSelected looks for a row's place with this same comparison; the two must stay alike or
    // the disabled rows fall out of order.
    std::sort(full.begin(), full.end(), [](const std::u16string& a, const std::u16string& b) {
        return lstrcmpW(a.c_str(), b.c_str()) < 0;
    });
    for (const std::u16string& name : full) InsertRow(RowCount(), name.c_str(), false);
}

void IDvMethodOrderDialog::GetResult(IDvWideString& out) const {
    out.Reset(u"");
    const int enabled = EnabledCount();
    for (int i = 0; i < enabled; ++i) {
        // The comma goes before every name but the first, so three rows give two commas.
        if (i > 0) out.Append(u",", 1);
        list.GetItemText(i, out);
    }
}

void IDvMethodOrderDialog::MoveRow(int from, int to, bool enabled) {
    IDvWideString name;
    // The row holds the only copy of the name, so it is read before the row is deleted.
    list.GetItemText(from, name);
    SendMessageW(list.window, LVM_DELETEITEM, WPARAM(from), 0);
    // The row is already gone here, so `to` counts without it: moving row 0 of A B C D to 2 leaves
    // B C D, then gives B C A D.
    InsertRow(to, name.Text(), enabled);
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    // Index -1 applies the change to all rows, clearing any selection before the moved row gets
    // it.
    SendMessageW(list.window, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
    LVITEMW state{};
    state.state = state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageW(list.window, LVM_SETITEMSTATE, WPARAM(to), reinterpret_cast<LPARAM>(&state));
    SendMessageW(list.window, LVM_ENSUREVISIBLE, WPARAM(to), FALSE);
}

void IDvMethodOrderDialog::ToggleSelected() {
    const int selected = int(SendMessageW(list.window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (selected < 0) {
        MessageBeep(0);
        return;
    }
    const int enabled = EnabledCount();
    if (!IsEnabledRow(selected)) {
        // Just after the last enabled row.
        MoveRow(selected, enabled, true);
        return;
    }
    IDvWideString name;
    list.GetItemText(selected, name);
    // Before the first disabled row whose name is greater; indexes after the removal.
    const int rows = RowCount();
    // Used when no disabled name is greater: the last index once the row is back in the list.
    int to = rows - 1;
    for (int i = enabled; i < rows; ++i) {
        IDvWideString other;
        list.GetItemText(i, other);
        if (lstrcmpW(other.Text(), name.Text()) > 0) {
            // The selected row is above row i, so its removal shifts row i up by one. With a and c
            // enabled and b and d disabled, switching off c (row 1) finds d at 3 and gives 2, so
            // the rows become a, b, c, d.
            to = i - 1;
            break;
        }
    }
    MoveRow(selected, to, false);
}

void IDvMethodOrderDialog::MoveSelected(WORD command) {
    const int c = int(SendMessageW(list.window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    // The index of the last enabled row, or -1 when there is none, in which case the range test
    // below fails for every c.
    const int n = EnabledCount() - 1;
    int to = -1;
    if (c >= 0 && c <= n) {
        switch (command) {
            case kMethodTop:
                if (c > 0) to = 0;
                break;
            case kMethodBottom:
                if (c < n) to = n;
                break;
            case kMethodUp:
                if (c > 0) to = c - 1;
                break;
            case kMethodDown:
                if (c < n) to = c + 1;
                break;
            default:
                break;
        }
    }
    if (to < 0) {
        MessageBeep(0);
        return;
    }
    MoveRow(c, to, true);
}

// Runs each time a popup opens, so the menu follows the selection. The move commands depend only
// on the row being enabled: Up on the first row stays available and ends in the beep of
// MoveSelected.
void IDvMethodOrderDialog::OnInitMenuPopup(HMENU menu) {
    const int selected = int(SendMessageW(list.window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    const bool enabled = selected >= 0 && IsEnabledRow(selected);
    CheckMenuItem(menu, kMethodEnable, MF_BYCOMMAND | (enabled ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, kMethodEnable, MF_BYCOMMAND | (selected < 0 ? MF_GRAYED : MF_ENABLED));
    for (WORD command : {kMethodTop, kMethodBottom, kMethodUp, kMethodDown})
        EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void IDvMethodOrderDialog::OnCommand(WORD command) {
    switch (command) {
        case IDOK:
            // The rows are read while the list window still exists, before the dialog is ended.
            GetResult(currentList);
            EndDialog(window, IDOK);
            break;
        case IDCANCEL:
            EndDialog(window, IDCANCEL);
            break;
        case kMethodEnable:
            ToggleSelected();
            break;
        case kMethodReset: {
            IDvWideString question;
            question.LoadResourceText(kResetQuestion, false);
            if (MessageBoxW(window, question.Text(), kErrorCaption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
                Fill(defaultList.Text());
            break;
        }
        case kMethodTop:
        case kMethodBottom:
        case kMethodUp:
        case kMethodDown:
            MoveSelected(command);
            break;
        default:
            break;
    }
}

INT_PTR IDvMethodOrderDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, list, menuBar, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            // FALSE keeps the dialog manager from moving the focus away from the list, where Open
            // has put it.
            return FALSE;
        case WM_SIZE:
            // A size message can arrive before Open has created the list.
            if (list.window) Layout();
            return TRUE;
        case WM_PAINT:
            PaintDialogHeader(hwnd, caption.Text(), true);
            return TRUE;
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->hwndFrom != list.window) return FALSE;
            if (header->code == NM_RETURN) {
                ToggleSelected();
            } else if (header->code == LVN_KEYDOWN) {
                // The up and down keys already move the selection in a list view, so left and
                // right are used to move the row itself.
                switch (reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey) {
                    case VK_SPACE:
                        ToggleSelected();
                        break;
                    case VK_LEFT:
                        MoveSelected(kMethodUp);
                        break;
                    case VK_RIGHT:
                        MoveSelected(kMethodDown);
                        break;
                    default:
                        break;
                }
            }
            return TRUE;
        }
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}
