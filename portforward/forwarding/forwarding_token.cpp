/*
 * Turns a token file into a connection ready to start. LoadForwardingToken first clears the old
 * host and login, then reads the auto-login, the address, the SSH options and the forwards in that
 * order, giving up at the first required piece that is missing. ReadForward sorts each entry into
 * the local or the remote list. Texts pass through ToAnsi, since the connection holds them in
 * 8-bit form.
 */
#include "portforward/forwarding/forwarding_token.h"

#include <string>

#include "common/strings.h"
#include "common/xml_document.h"
#include "net/url.h"
#include "platform/codepage.h"
#include "portforward/forwarding/forward_connection.h"
#include "tools/passwords/stored_password.h"

namespace {

// Accepts a null element, so the result of a failed FindPath can be passed straight in; a missing
// attribute gives null as well.
LPCWSTR AttributeText(IDvXmlNode* element, LPCWSTR name) {
    IDvXmlAttribute* attribute = element ? element->FindAttribute(name, FALSE) : nullptr;
    return attribute ? attribute->value : nullptr;
}

// The device's 8-bit form of a UTF-16 text.
void ToAnsi(LPCWSTR text, IDvByteString& out) {
    // Cleared first, so a null or empty text leaves out empty and not with its former value.
    out.Assign(nullptr, 0);
    if (text && *text) out.AssignWide(text, -1, CP_ACP);
}

std::string AnsiText(LPCWSTR text) {
    IDvByteString bytes;
    ToAnsi(text, bytes);
    return std::string(bytes.Text(), size_t(bytes.length));
}

void ReadForward(IDvXmlNode* entry, IDvForwardConnection& connection) {
    const std::string text = AnsiText(AttributeText(entry, u"pf"));
    if (text.empty()) return;
    // A node without a name gets an empty one, which matches none of the branches below.
    const std::u16string_view name = entry->name ? entry->name : u"";
    std::string bind, host;
    int32_t first = 0, second = 0;
    // Must be tested before the plain Local case, which has the same element name. The null target
    // makes the record's IsDynamic() true: "1080" becomes a SOCKS forward on port 1080.
    if (name == u"Local" && entry->GetBoolAttribute(u"dynamic", FALSE)) {
        if (SplitDynamicSpec(text, &bind, &first)) connection.LocalList().Add(bind.c_str(), first, nullptr, 0);
    } else if (name == u"Local") {
        // An empty target would make a mistyped entry such as 8080::80 a SOCKS server.
        if (SplitForwardSpec(text, &bind, &first, &host, &second) && !host.empty())
            connection.LocalList().Add(bind.c_str(), first, host.c_str(), second);
    } else if (name == u"Remote") {
        if (SplitForwardSpec(text, &bind, &first, &host, &second))
            connection.RemoteList().Add(bind.c_str(), first, host.c_str(), second);
    }
}

// The pair the SOCKS server of the dynamic forwards asks for: SocksUserID in clear, SocksPassword
// in the stored-password form of the auto-login password. Neither set: no authentication.
void ReadSocksCredentials(IDvXmlNode* forwards, IDvSocksCredentials& credentials) {
    credentials.userName = AnsiText(AttributeText(forwards, u"SocksUserID"));
    IDvWideString password;
    ReadStoredPasswordAttribute(forwards, u"SocksPassword", password);
    IDvByteString bytes;
    ToAnsi(password.Text(), bytes);
    credentials.password.assign(bytes.Text(), size_t(bytes.length));
    // Both temporary copies of the clear password are wiped; the one in credentials stays for the
    // SOCKS server.
    WipeByteString(bytes);
    WipeWideString(password);
}

}  // namespace

// Expects a connection whose lists are empty, since entries are added to what is there and the
// whole list is reversed at the end. It must run before the connection thread starts, which then
// shares these lists and options.
bool LoadForwardingToken(IDvForwardConnection& connection, LPCWSTR path) {
    IDvSSH::OPT_LINK& options = connection.Options();
    options.host.Assign(nullptr, 0);
    options.address.Assign(nullptr, 0);
    // The old login is dropped before the file is opened, so that a failed load cannot leave it
    // paired with another token.
    options.ForgetCredentials();
    connection.SocksCredentials().Forget();
    IDvXmlDocument document;
    if (!document.Load(path)) return false;
    IDvXmlNode* connectionNode = document.FindPath(u"PelicantermSessionToken/Connection", FALSE);
    if (!connectionNode) return false;
    // The token editors keep AutoLogin under Connection; older hand-made tokens beside it.
    IDvXmlNode* autoLogin = connectionNode->FindPath(u"AutoLogin", FALSE, nullptr);
    if (!autoLogin) autoLogin = document.FindPath(u"PelicantermSessionToken/AutoLogin", FALSE);
    if (autoLogin) {
        // A missing UserID element passes through as null and ends as an empty user name.
        ToAnsi(AttributeText(autoLogin->FindPath(u"UserID", FALSE, nullptr), u"Send"), options.userName);
        IDvWideString password;
        ReadStoredPasswordAttribute(autoLogin->FindPath(u"Password", FALSE, nullptr), u"Send", password);
        ToAnsi(password.Text(), options.password);
        WipeWideString(password);
    }
    IDvXmlNode* tcpip = connectionNode->FindPath(u"TCPIP", FALSE, nullptr);
    if (!tcpip) return false;
    IDvUrl address;
    address.Parse(AttributeText(tcpip, u"Address"));
    ToAnsi(address.host.Text(), options.host);
    if (options.host.length == 0) return false;
    // The user in the address is only a fallback; a UserID from the auto-login wins.
    if (options.userName.length == 0) ToAnsi(address.user.Text(), options.userName);
    IDvXmlNode* ssh = tcpip->FindPath(u"SSH", FALSE, nullptr);
    if (!ssh) return false;
    options.port = options.Load(ssh);
    IDvXmlNode* forwards = ssh->FindPath(u"Tubex", FALSE, nullptr);
    if (!forwards) return false;
    // The bit is only ever set here; a missing or false attribute leaves the flags as they are.
    if (forwards->GetBoolAttribute(u"LocalGatewayMode", FALSE))
        connection.LocalList().flags |= IDvForwardSpecList::kGatewayMode;
    if (forwards->GetBoolAttribute(u"RemoteGatewayMode", FALSE))
        connection.RemoteList().flags |= IDvForwardSpecList::kGatewayMode;
    ReadSocksCredentials(forwards, connection.SocksCredentials());
    for (IDvXmlNode* entry = forwards->firstChild; entry; entry = entry->next) ReadForward(entry, connection);
    // Each Add put its entry at the head, so entries A, B now stand as B, A and are turned back.
    connection.LocalList().Reverse();
    connection.RemoteList().Reverse();
    return true;
}
