// The HTML page of the status bubble. Every text that comes from a token, a folder or a host is
// escaped, so that it shows as text and cannot add links or buttons that send commands.
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/text.h"
#include "portforward/app/forwarder_app.h"

namespace {

// Ends inside an open bold cell, so the next text added becomes the heading.
constexpr LPCWSTR kPageHead =
    u"<html><style type=\"text/css\">a:link { text-decoration: none; }</style><body><form method=\"POST\" "
    u"action=''><table width=\"100%\"><tr><td valign=\"bottom\"><b>";
// Closes the heading's table and opens the one for the bullet rows, which BuildStatusPage closes
// after the token's row. The link sends command 490.
constexpr LPCWSTR kInfoLinkTail =
    u"</b></td><td align=\"right\" valign=\"bottom\"><a href='cmd:490'>&nbsp;info/config&nbsp;</a></td></tr>"
    u"</table><hr size=\"1\" noshade><table width=\"100%\">";
constexpr LPCWSTR kBulletRow = u"<tr><td width=\"5\" valign=\"top\">&#8226;</td><td valign=\"top\">";
// The font and the cell stay open until kRowEnd or the page's own closing text.
constexpr LPCWSTR kSmallFont = u"<br><font size=\"-1\">";
constexpr LPCWSTR kRowEnd = u"</font></td></tr>";

// Adds the text as it is, so it is meant for fixed markup; variable text goes through the two
// functions below.
void Add(IDvWideString& page, LPCWSTR text) {
    page.Append(text, lstrlenW(text));
}

// Works on one UTF-16 unit at a time, so A<B becomes A&lt;B. A surrogate pair passes through the
// default case as two units in order and stays whole.
void AddEscaped(IDvWideString& page, const WCHAR* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        switch (text[i]) {
            case u'&': Add(page, u"&amp;"); break;
            case u'<': Add(page, u"&lt;"); break;
            case u'>': Add(page, u"&gt;"); break;
            case u'"': Add(page, u"&quot;"); break;
            case u'\'': Add(page, u"&#39;"); break;
            default: page.Append(text + i, 1);
        }
    }
}

// Converts first and escapes second, so that the escaping sees UTF-16 units and not the bytes of a
// multibyte character.
void AddEscapedAnsi(IDvWideString& page, const char* text, int32_t length) {
    IDvWideString wide;
    wide.AppendMultiByte(text, length, CP_ACP);
    AddEscaped(page, wide.Text(), wide.length);
}

}  // namespace

// Rebuilds the shared page from the current globals: heading, a row of counts and host while
// forwarding, the token's row, then the buttons if wanted. Callers pass g_forwarder.page to the
// shell right after, so the text must be complete on return.
void BuildStatusPage(bool buttons) {
    IDvWideString& page = g_forwarder.page;
    page.Assign(nullptr, 0);
    Add(page, kPageHead);
    // Read once, so that the heading and the buttons describe the same state.
    const int state = g_forwarder.state;
    if (g_forwarder.connection && state == kForwarderForwarding) {
        Add(page, u"Connected");
        Add(page, kInfoLinkTail);
        Add(page, kBulletRow);
        char counts[96];
        // Two of three local bridges up and one remote bridge down reads "2(3) Local / 0(1)
        // Remote". Four numbers of at most 11 characters and 20 fixed ones make 64, which fits the
        // buffer.
        std::snprintf(counts, sizeof counts, "%d(%d) Local / %d(%d) Remote", g_forwarder.localForwardsUp,
                      g_forwarder.localBridges, g_forwarder.remoteForwardsUp, g_forwarder.remoteBridges);
        AddEscapedAnsi(page, counts, int32_t(std::strlen(counts)));
        Add(page, kSmallFont);
        IDvByteString host;
        g_forwarder.connection->Options().AppendHostName(host);
        char port[16];
        std::snprintf(port, sizeof port, ":%d", g_forwarder.connection->Options().port);
        // The port joins the host before escaping, so both show as one text such as host:22.
        host.Append(port, int32_t(std::strlen(port)));
        AddEscapedAnsi(page, host.Text(), host.length);
        Add(page, kRowEnd);
    } else {
        Add(page, g_forwarder.connection ? u"Connecting...</b>" : u"Not Connected");
        Add(page, kInfoLinkTail);
    }
    Add(page, kBulletRow);
    if (g_forwarder.tokenName.length > 0)
        AddEscaped(page, g_forwarder.tokenName.Text(), g_forwarder.tokenName.length);
    else
        Add(page, u"(not set)");
    Add(page, kSmallFont);
    AddEscaped(page, g_forwarder.dataHome.Text(), g_forwarder.dataHome.length);
    Add(page, u"</font></td></tr></table>");
    if (buttons) {
        Add(page, u"<p>");
        // Connect needs a token as well as the idle state. While a connection is being made
        // neither button fits, and only Hide and Exit appear.
        if (state == kForwarderIdle && g_forwarder.tokenName.length > 0)
            Add(page, u"<input type=button name='cmd:500' value='Connect'>&nbsp;");
        else if (state == kForwarderForwarding)
            Add(page, u"<input type=button name='cmd:510' value='Disconnect'>&nbsp;");
        Add(page, u"<input type=button name='cmd:2' value='Hide'>&nbsp;<input type=button name='cmd:520' "
                  u"value='Exit'></p>");
    }
    Add(page, u"</form></body></html>");
}
