#include "terminal/links/link_options_tcp.h"

#include "common/xml_document.h"

namespace {

LPCWSTR AttributeText(IDvXmlNode* element, LPCWSTR name) {
    if (element == nullptr) return nullptr;
    IDvXmlAttribute* attribute = element->FindAttribute(name, FALSE);
    return attribute == nullptr ? nullptr : attribute->value;
}

// The host of Connection/TCPIP; false when it is empty.
bool LoadHost(IDvLinkOptions::OPT_BASE::TCPIP& block, IDvXmlNode* root, UINT codePage) {
    block.hostName.Assign(nullptr, 0);
    block.addressText.Assign(nullptr, 0);
    if (root == nullptr) return false;
    block.hostName.AssignWide(AttributeText(root->FindPath(u"Connection/TCPIP", FALSE, nullptr), u"Address"),
                              -1, codePage);
    return block.hostName.length > 0;
}

int LoadPort(IDvXmlNode* root, LPCWSTR path, int defaultPort) {
    IDvXmlNode* element = root->FindPath(path, FALSE, nullptr);
    return element == nullptr ? defaultPort : int(element->GetIntAttribute(u"Port", defaultPort));
}

}  // namespace

bool IDvLinkOptions_TELNET::Load(IDvXmlNode* root, UINT codePage) {
    if (!LoadHost(*this, root, codePage)) return false;
    port = LoadPort(root, u"Connection/TCPIP/Telnet", 23);
    terminalType.AssignWide(AttributeText(root->FindPath(u"Terminal", FALSE, nullptr), u"TerminalAnswerback"),
                            -1, codePage);
    return true;
}

bool IDvLinkOptions_TCPDIRECT::Load(IDvXmlNode* root, UINT codePage) {
    if (!LoadHost(*this, root, codePage)) return false;
    port = LoadPort(root, u"Connection/TCPIP/TCPDirect", 0);
    return true;
}
