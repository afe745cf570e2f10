/*
 * Keeps the dialogs' remembered values in an XML document that is loaded once by the constructor.
 * Reads and changes work on that copy in memory, and nothing reaches the file until Save is
 * called. The free functions answer questions about the session's link and match mode names.
 */
#include "transfer/dialogs/transfer_settings.h"

#include <string>

#include "platform/files.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "transfer/protocols/file_transfer.h"
#include "transfer/protocols/scp_transfer.h"

IDvTransferSettings::IDvTransferSettings(LPCWSTR path) : path_(path) {
    document_.Load(path_.Text());
}

IDvXmlNode* IDvTransferSettings::Element(LPCWSTR path, bool create) {
    IDvXmlNode* root = document_.FindPath(kTransferSettingsRoot, create ? TRUE : FALSE);
    if (root == nullptr) return nullptr;
    return root->FindPath(path, create ? TRUE : FALSE, nullptr);
}

// The result is the attribute's own text, not a copy, so take a copy before changing that element.
LPCWSTR IDvTransferSettings::FirstItem(LPCWSTR path) {
    IDvXmlNode* element = Element(path, false);
    IDvXmlAttribute* item = element ? element->FindAttribute(u"Item1", FALSE) : nullptr;
    return item && item->value ? item->value : u"";
}

void IDvTransferSettings::SetFirstItem(LPCWSTR path, LPCWSTR text) {
    if (IDvXmlNode* element = Element(path, true)) element->SetAttribute(u"Item1", text ? text : u"");
}

void IDvTransferSettings::Save() {
    document_.Save(path_.Text());
}

void GetTransferDocumentsFolder(IDvWideString& out) {
    // Zeroed first, so the result is an empty string if the folder cannot be obtained.
    WCHAR documents[MAX_PATH] = {};
    SHGetSpecialFolderPath(nullptr, documents, CSIDL_PERSONAL, TRUE);
    out.Assign(documents, -1);
}

bool HasSsh2Session(IDvTerminalSession* session) {
    return IDvFileTransfer_SCP::ConnectionOf(session) != nullptr;
}

bool IsSessionConnected(IDvTerminalSession* session) {
    IDvLink* link = session && session->linkSlot ? *session->linkSlot : nullptr;
    return link != nullptr && link->IsConnected();
}

int FindTransferMode(LPCWSTR name, const int* modes, int count) {
    // A null name skips the loop and gives 0, the same as no match.
    for (int i = 0; name && i < count; ++i)
        if (lstrcmpiW(name, GetTransferModeName(modes[i])) == 0) return modes[i];
    return 0;
}
