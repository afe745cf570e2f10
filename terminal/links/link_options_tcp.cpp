/*
 * Reads the options of the two plain socket links from a session token. Both loaders take the same
 * path through shared helpers: host, port, then login options, stopping at the first failure. They
 * differ in the port's element and default, and only the Telnet one reads a terminal type.
 */
#include "terminal/links/link_options_tcp.h"

#include "common/xml_document.h"
#include "terminal/links/token_refusal.h"

namespace {

// The host of Connection/TCPIP; false when it is empty.
bool LoadHost(IDvLinkOptions::OPT_BASE::TCPIP& block, IDvXmlNode* root, UINT codePage,
              IDvWideString* reason) {
    // Both texts are cleared before anything can fail, so a refused load leaves no host or
    // resolved address from an earlier one.
    block.hostName.Assign(nullptr, 0);
    block.addressText.Assign(nullptr, 0);
    // A null root fails without a reason being noted, unlike an empty address.
    if (root == nullptr) return false;
    block.hostName.AssignWide(
        TokenAttributeText(root->FindPath(u"Connection/TCPIP", FALSE, nullptr), u"Address"), -1, codePage);
    if (block.hostName.length > 0) return true;
    NoteMissingTokenValue(reason, u"Connection/TCPIP", u"Address");
    return false;
}

// The port of the element at the path; false for a number no TCP port can have.
bool LoadPort(IDvXmlNode* root, LPCWSTR path, int defaultPort, int& port, IDvWideString* reason) {
    IDvXmlNode* element = root->FindPath(path, FALSE, nullptr);
    const LONG value = element == nullptr ? defaultPort : element->GetIntAttribute(u"Port", defaultPort);
    // The default passes the same check as a configured number. The caller's port changes only on
    // success, so 70000 is refused and leaves it as it was.
    if (value < 0 || value > kMaxTcpPort) {
        NoteTokenValueOutOfRange(reason, path, u"Port", value, 0, kMaxTcpPort);
        return false;
    }
    port = int(value);
    return true;
}

}  // namespace

bool IDvLinkOptions_TELNET::Load(IDvXmlNode* root, UINT codePage, IDvWideString* reason) {
    // LoadHost has to run first: it refuses a null root, which LoadPort and the Terminal lookup
    // below use unchecked.
    if (!LoadHost(*this, root, codePage, reason)) return false;
    if (!LoadPort(root, u"Connection/TCPIP/Telnet", 23, port, reason)) return false;
    LoadLoginOptions(root, *this, codePage);
    terminalType.AssignWide(
        TokenAttributeText(root->FindPath(u"Terminal", FALSE, nullptr), u"TerminalAnswerback"), -1, codePage);
    return true;
}

bool IDvLinkOptions_TCPDIRECT::Load(IDvXmlNode* root, UINT codePage, IDvWideString* reason) {
    // As for Telnet, this also keeps a null root from reaching LoadPort.
    if (!LoadHost(*this, root, codePage, reason)) return false;
    if (!LoadPort(root, u"Connection/TCPIP/TCPDirect", 0, port, reason)) return false;
    LoadLoginOptions(root, *this, codePage);
    return true;
}
