/*
 * Builds a small HTML text and shows it as a shell notification when a transfer has completed. The
 * text takes shape in order: the link's description in bold, the completion line, then the local
 * time and date when they can be formatted. Showing and removing use the same class and id, which
 * is how the removal finds the bubble.
 */
#include "transfer/dialogs/transfer_notification.h"

#include <string_view>

#include "common/html_text.h"
#include "terminal/links/link.h"

namespace {

// The time and date text is cut to this many units.
constexpr int kMaxWhenUnits = 256;

void AppendMarkup(IDvWideString& html, std::u16string_view markup) {
    html.Append(markup.data(), int32_t(markup.size()));
}

}  // namespace

void ShowTransferNotification(HWND owner, IDvTerminalSession* session) {
    IDvWideString html;
    AppendMarkup(html, u"<div style=\"padding-left:0.4em;padding-right:0.4em;\"><b>");
    // Without a session, slot or link the bold part stays empty and the rest is still shown.
    IDvLink* link = session && session->linkSlot ? *session->linkSlot : nullptr;
    if (link) {
        IDvWideString description;
        link->GetDescription(&description);
        AppendHtmlEscaped(html, description.Text(), description.length);
    }
    AppendMarkup(html, u"</b><br>File transfer completed.");

    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR when[kMaxWhenUnits + 1] = {};
    int used = GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, nullptr, when, kMaxWhenUnits + 1);
    used = used > 0 ? used - 1 : 0;  // without its NUL
    // Room for ", " is checked before the date is added. For "14:05" the call returns 6, so used
    // is 5; the separator makes it 7, and an eight-unit date ends at 15.
    if (used + 2 < kMaxWhenUnits) {
        WCHAR date[kMaxWhenUnits + 1] = {};
        const int dateUnits =
            GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, kMaxWhenUnits + 1);
        // A result of 1 would be the NUL alone. If only the time failed, the date stands without a
        // separator.
        if (dateUnits > 1) {
            if (used > 0) {
                when[used++] = u',';
                when[used++] = u' ';
            }
            for (int i = 0; i < dateUnits - 1 && used < kMaxWhenUnits; ++i) when[used++] = date[i];
        }
    }
    // With neither time nor date the whole line is left out, so no empty brackets appear.
    if (used > 0) {
        AppendMarkup(html, u"<br><br><div align=\"right\">(");
        AppendHtmlEscaped(html, when, used);
        AppendMarkup(html, u")</div>");
    }
    AppendMarkup(html, u"</div>");

    SHNOTIFICATIONDATA data{};
    data.cbStruct = 88;
    data.dwID = kTransferNotificationId;
    data.npPriority = SHNP_INFORM;
    data.csDuration = DWORD(-1);
    data.grfFlags = SHNF_FORCEMESSAGE | SHNF_DISPLAYON;
    data.clsid = kTransferNotificationClass;
    data.hwndSink = owner;
    data.pszTitle = u"Pelicanterm/Mobile";
    data.pszHTML = html.Text();
    SHNotificationAdd(&data);
}

void RemoveTransferNotification() {
    SHNotificationRemove(&kTransferNotificationClass, kTransferNotificationId);
}
