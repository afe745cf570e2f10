// The SSH element of session tokens and of the session defaults, read into the base options.
#include <cstring>

#include "common/xml_document.h"
#include "platform/codepage.h"
#include "ssh/options/method_names.h"
#include "ssh/options/ssh_options.h"

namespace {

// A missing element and a missing attribute both give null, so callers can pass on the result of a
// failed FindPath.
LPCWSTR Attribute(IDvXmlNode* element, LPCWSTR name) {
    IDvXmlAttribute* attribute = element ? element->FindAttribute(name, FALSE) : nullptr;
    return attribute ? attribute->value : nullptr;
}

// n is the length of a, a piece of a longer list that has no terminator of its own; b is a
// terminated table name.
bool EqualsIgnoringAsciiCase(const char* a, const char* b, size_t n) {
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Calls found(name, length) for each non-empty comma-separated name until it returns false.
template <typename Found>
void ForEachName(const IDvByteString& list, Found found) {
    const char* text = list.Text();
    const char* end = text + list.length;
    while (text < end) {
        const char* comma = static_cast<const char*>(std::memchr(text, ',', size_t(end - text)));
        const char* stop = comma ? comma : end;
        // Empty pieces are skipped, so "a,,b" reports a and b only.
        if (stop > text && !found(text, size_t(stop - text))) return;
        text = stop + 1;
    }
}

// Turns the element's Methods text into table positions, in the order of the text. Names the table
// does not know are dropped, so a list made only of such names leaves every slot at 255.
void LoadSsh2List(IDvXmlNode* element, const IDvSsh2MethodList& list, uint8_t* methods) {
    uint8_t* slots = methods + list.offset;
    // Clearing first removes what an earlier load left and makes the slot after the last match end
    // the list.
    std::memset(slots, kNoMethod, size_t(list.slots));
    const char* const* names = GetSsh2DefaultMethodNames(list.kind);
    IDvByteString text;
    text.AssignWide(Attribute(element, u"Methods"), -1, CP_ACP);
    if (text.length == 0) {
        for (int i = 0; i < list.slots && names[i]; ++i) slots[i] = uint8_t(i);
        return;
    }
    // A stored host key list of just "ssh-rsa" becomes "ssh-rsa,rsa-sha2-256,rsa-sha2-512" and
    // gives the slots 2, 1, 0, 255.
    FillAddedMethods(list.kind, text);
    int used = 0;
    ForEachName(text, [&](const char* name, size_t n) {
        for (int i = 0; names[i]; ++i) {
            if (!EqualsIgnoringAsciiCase(name, names[i], n)) continue;
            slots[used++] = uint8_t(i);
            break;
        }
        // Stopping once the array is full keeps repeated names from writing past its end.
        return used < list.slots;
    });
}

// SSH1 lists: names matched exactly; without a list the defaults stay.
template <size_t N, size_t Slots>
void LoadSsh1List(IDvXmlNode* element, LPCWSTR attribute, const IDvSsh1MethodName (&names)[N],
                  uint8_t (&slots)[Slots]) {
    IDvByteString text;
    text.AssignWide(Attribute(element, attribute), -1, CP_ACP);
    // This return comes before the clearing, so the defaults that Load has just copied in remain.
    if (text.length == 0) return;
    std::memset(slots, kNoMethod, Slots);
    size_t used = 0;
    ForEachName(text, [&](const char* name, size_t n) {
        for (const IDvSsh1MethodName& known : names) {
            if (std::strlen(known.name) != n || std::memcmp(name, known.name, n) != 0) continue;
            // An SSH1 slot holds the method's number rather than its table position: "blowfish" is
            // entry 0 but is stored as 6.
            slots[used++] = known.number;
            break;
        }
        return used < Slots;
    });
}

}  // namespace

int32_t IDvSSH::OPT_BASE::Load(IDvXmlNode* sshElement) {
    // The port has no field in this record, so it is handed back to the caller.
    const int32_t port = sshElement ? int32_t(sshElement->GetIntAttribute(u"Port", 22)) : 22;
    protocol = sshElement ? int32_t(sshElement->GetIntAttribute(u"ProtocolPref", 0)) : 0;
    // X11 forwarding is the element's own switch; agent forwarding follows the login agent.
    features = sshElement && sshElement->GetBoolAttribute(u"X11Forwarding", FALSE) ? kSshFeatureX11 : 0;

    // A null element is carried through the lookups instead of causing an early return, so the
    // method lists are still reset to their defaults.
    IDvXmlNode* ssh2 = sshElement ? sshElement->FindPath(u"SSH2", FALSE, nullptr) : nullptr;
    for (const IDvSsh2MethodList& list : kSsh2MethodLists)
        LoadSsh2List(ssh2 ? ssh2->FindPath(list.element, FALSE, nullptr) : nullptr, list, ssh2Methods);
    IDvXmlNode* userAuth = ssh2 ? ssh2->FindPath(u"UserAuth", FALSE, nullptr) : nullptr;
    ssh2PublickeyKeyFile.Assign(Attribute(userAuth, u"KeyFile_publickey"), -1);
    ssh2HostbasedKeyFile.Assign(Attribute(userAuth, u"KeyFile_hostbased"), -1);

    IDvXmlNode* ssh1 = sshElement ? sshElement->FindPath(u"SSH1", FALSE, nullptr) : nullptr;
    const uint8_t defaultAuth[2] = {kSsh1AuthPassword, kSsh1AuthPublicKey};
    const uint8_t defaultCiphers[3] = {kSsh1CipherBlowfish, kSsh1Cipher3Des, kSsh1CipherDes};
    // The defaults are restored on every load because LoadSsh1List leaves its array untouched when
    // there is no list; without this a second load would keep the first one's methods.
    std::memcpy(ssh1AuthMethods, defaultAuth, sizeof defaultAuth);
    std::memcpy(ssh1Ciphers, defaultCiphers, sizeof defaultCiphers);
    IDvXmlNode* ssh1Auth = ssh1 ? ssh1->FindPath(u"UserAuth", FALSE, nullptr) : nullptr;
    LoadSsh1List(ssh1Auth, u"Methods", kSsh1AuthNames, ssh1AuthMethods);
    ssh1KeyFile.Assign(Attribute(ssh1Auth, u"KeyFile_publickey"), -1);
    LoadSsh1List(ssh1 ? ssh1->FindPath(u"Cipher", FALSE, nullptr) : nullptr, u"Method", kSsh1CipherNames,
                 ssh1Ciphers);
    IDvXmlNode* compression = ssh1 ? ssh1->FindPath(u"Compression", FALSE, nullptr) : nullptr;
    const LONG level = compression ? compression->GetIntAttribute(u"Level", 0) : 0;
    // The range is checked before the narrowing, since a level of 257 would otherwise wrap to 1.
    // Values outside 0 to 9 give 0.
    ssh1CompressionLevel = uint8_t(level >= 0 && level <= 9 ? level : 0);
    return port;
}
