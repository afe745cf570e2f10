// ShowErrorMessage: string-table errors in the platform's message box.
#include "common/kit/window_error_message.h"

#include "common/strings.h"
#include "platform/text.h"

namespace {

// The texts that name the failing file or path after them.
constexpr UINT kDetailIds[] = {2303, 2309, 2322, 2323};
// From this id up, every error takes the detail.
constexpr UINT kFirstDetailRangeId = 2340;
// The text whose "%s" receives the detail.
constexpr UINT kFormatId = 2321;
// The delete question, "%s" the name.
constexpr UINT kConfirmDeleteId = 2331;

bool TakesDetail(UINT id) {
    if (id >= kFirstDetailRangeId) return true;
    for (UINT detailId : kDetailIds)
        if (id == detailId) return true;
    return false;
}

// The text with its first "%s" replaced by the detail (a buffer of both lengths).
void FormatDetail(IDvWideString& text, LPCWSTR detail) {
    IDvWideString formatted;
    const int32_t detailUnits = lstrlenW(detail);
    if (!formatted.Grow(text.length + detailUnits)) return;
    const WCHAR* t = text.Text();
    for (int32_t i = 0; i < text.length; ++i) {
        if (t[i] == u'%' && i + 1 < text.length && t[i + 1] == u's') {
            formatted.Append(t, i);
            formatted.Append(detail, detailUnits);
            formatted.Append(t + i + 2, text.length - i - 2);
            text.Assign(formatted.Text(), formatted.length);
            return;
        }
    }
}

}  // namespace

void ShowErrorMessage(HWND parent, UINT id, LPCWSTR detail, LPCWSTR reason) {
    IDvWideString text;
    text.LoadResourceText(id, true);
    if (text.length == 0) return;
    const bool hasDetail = detail && detail[0];
    if (TakesDetail(id) && hasDetail) {
        static const WCHAR kOpen[] = u"\n(";
        static const WCHAR kClose[] = u") ";
        text.Append(kOpen, 2);
        text.Append(detail, lstrlenW(detail));
        text.Append(kClose, 2);
    } else if (id == kFormatId) {
        FormatDetail(text, detail ? detail : u"");
    }
    if (reason && reason[0]) {
        text.Append(u"\n", 1);
        text.Append(reason, lstrlenW(reason));
    }
    ShowErrorText(parent, text.Text());
}

void ShowErrorText(HWND parent, LPCWSTR text) {
    MessageBoxW(parent, text, kErrorCaption, MB_OK | MB_ICONHAND);
}

bool ConfirmDelete(HWND parent, LPCWSTR name) {
    IDvWideString text;
    text.LoadResourceText(kConfirmDeleteId, false);
    FormatDetail(text, name ? name : u"");
    return MessageBoxW(parent, text.Text(), kErrorCaption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

void ShowFolderAccessError(HWND owner, LPCWSTR path) {
    IDvWideString text;
    if (path && path[0]) {
        text.Assign(u"Invalid folder path or insufficient access rights.\n(", -1);
        text.Append(path, lstrlenW(path));
        text.Append(u")", 1);
    } else {
        text.Assign(u"Retrieving file list failed.\n(Invalid folder path or insufficient access rights.)",
                    -1);
    }
    constexpr int kCaptionUnits = 128;
    WCHAR caption[kCaptionUnits + 1] = {};
    if (!owner || GetWindowTextW(owner, caption, kCaptionUnits + 1) <= 0)
        lstrcpynW(caption, kErrorCaption, kCaptionUnits + 1);
    MessageBoxW(owner, text.Text(), caption, MB_OK | MB_ICONEXCLAMATION);
}
