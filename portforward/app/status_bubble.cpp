// The status bubble of the platform shell: added in the ready or the full form, its page
// replaced as bridges come and go, and removed.
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/user.h"
#include "portforward/app/forwarder_app.h"

namespace {

constexpr DWORD kBubbleSeconds = 5;
// The bubble's icons: forwarding, then any other state; each at 32, 20 and 16 pixels.
constexpr UINT IDI_BUBBLE_FORWARDING = 2030;
// Each base is the 32-pixel icon, with the 20-pixel one at +1 and the 16-pixel one at +2.
constexpr UINT IDI_BUBBLE_OTHER = 2035;
// The command of the right soft key, which is blank and disabled in both forms.
constexpr WPARAM kUnusedKeyCommand = 5;

// The icon for the state at the system's small-icon height.
HICON LoadBubbleIcon() {
    const int height = GetSystemMetrics(SM_CYSMICON);
    // 32 and up gives 0, 17 to 31 gives 1, 16 and below gives 2: a height of 20 while not
    // forwarding loads 2035 + 1 = 2036.
    const UINT size = height >= 32 ? 0 : height > 16 ? 1 : 2;
    const UINT first = g_forwarder.state == kForwarderForwarding ? IDI_BUBBLE_FORWARDING : IDI_BUBBLE_OTHER;
    return LoadIconW(g_forwarder.instance, MAKEINTRESOURCEW(first + size));
}

}  // namespace

// {1C75F52F-18FA-4187-BF01-BF4E38126428}
const GUID kReadyBubbleClass = {0x1C75F52F, 0x18FA, 0x4187, {0xBF, 0x01, 0xBF, 0x4E, 0x38, 0x12, 0x64, 0x28}};
// {99DE7411-772F-43D0-81F0-668336CA651B}
const GUID kFullBubbleClass = {0x99DE7411, 0x772F, 0x43D0, {0x81, 0xF0, 0x66, 0x83, 0x36, 0xCA, 0x65, 0x1B}};

// A non-null bubbleClass means that a bubble is up, so a second call returns at once. The
// notification goes before its icon is destroyed, as it still refers to the icon until then.
void RemoveStatusNotification() {
    if (!g_forwarder.bubbleClass) return;
    SHNotificationRemove(g_forwarder.bubbleClass, kStatusBubbleId);
    g_forwarder.bubbleClass = nullptr;
    if (g_forwarder.bubbleIcon) DestroyIcon(g_forwarder.bubbleIcon);
    g_forwarder.bubbleIcon = nullptr;
}

// The old bubble goes first, because the two forms have different class IDs and only one is
// remembered. The globals are set only after the add succeeded, so removal and update act on a
// bubble that exists.
void ShowStatusNotification(bool ready) {
    RemoveStatusNotification();
    // Asking for the ready form in any other state still gives the full form, with buttons and
    // SHNF_CRITICAL.
    const bool readyForm = ready && g_forwarder.state == kForwarderForwarding;
    BuildStatusPage(!readyForm);
    SHNOTIFICATIONDATA data{};
    data.cbStruct = sizeof data;
    data.dwID = kStatusBubbleId;
    data.npPriority = SHNP_INFORM;
    data.csDuration = kBubbleSeconds;
    data.hicon = LoadBubbleIcon();
    data.grfFlags = readyForm ? SHNF_SILENT : SHNF_SILENT | SHNF_CRITICAL;
    data.clsid = readyForm ? kReadyBubbleClass : kFullBubbleClass;
    // Commands from the soft keys and from the page's cmd: links and buttons arrive at this
    // window.
    data.hwndSink = g_forwarder.mainWindow;
    data.pszHTML = g_forwarder.page.Text();
    data.pszTitle = kForwarderTitle;
    data.rgskn[0] = readyForm ? SOFTKEYNOTIFY{u"Hide", {IDC_FORWARDER_HIDE, 0}}
                              : SOFTKEYNOTIFY{u" ", {IDC_FORWARDER_HIDE, NOTIF_SOFTKEY_FLAGS_DISABLED}};
    data.rgskn[1] = SOFTKEYNOTIFY{u" ", {kUnusedKeyCommand, NOTIF_SOFTKEY_FLAGS_DISABLED}};
    data.pszTodaySK = kForwarderTitle;
    data.pszTodayExec = u"";
    if (SHNotificationAdd(&data) != S_OK) {
        // No global holds the icon yet, so it is freed here; bubbleClass is still null from the
        // removal above.
        if (data.hicon) DestroyIcon(data.hicon);
        return;
    }
    g_forwarder.bubbleClass = readyForm ? &kReadyBubbleClass : &kFullBubbleClass;
    g_forwarder.bubbleIcon = data.hicon;
}

// The class and ID select the bubble, and SHNUM_HTML limits the change to the page, which is why
// the other fields can stay zero. Without a bubble the page is not even rebuilt.
void UpdateStatusNotification() {
    if (!g_forwarder.bubbleClass) return;
    BuildStatusPage(true);
    SHNOTIFICATIONDATA data{};
    data.cbStruct = sizeof data;
    data.dwID = kStatusBubbleId;
    data.clsid = *g_forwarder.bubbleClass;
    data.pszHTML = g_forwarder.page.Text();
    SHNotificationUpdate(SHNUM_HTML, &data);
}
