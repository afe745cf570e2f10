/*
 * Gives the connection options their default method orders, keeps their keyed strings and wipes
 * their credentials. The constructor fills the six method arrays from the built-in tables, so a
 * record has usable preferences before anything is loaded. SetString and GetString share one
 * linked list that holds at most one node per key. A single helper overwrites secret bytes before
 * their buffer is released.
 */
#include "ssh/options/ssh_options.h"

#include <openssl/crypto.h>

#include <cstring>

#include "ssh/options/method_names.h"

namespace {

void FillTableOrder(uint8_t* slots, int count, const char* const* names) {
    int n = 0;
    while (names && names[n]) ++n;
    // The four user authentication names in five slots give 0, 1, 2, 3, 255.
    for (int i = 0; i < count; ++i) slots[i] = i < n ? uint8_t(i) : kNoMethod;
}

// Clears the bytes a secret held, then frees them.
void ClearAndFree(IDvByteString& text) {
    // The whole capacity is wiped because bytes of an earlier, longer text may lie past the
    // current length. A plain memset just before a free may be optimised away.
    if (text.data) OPENSSL_cleanse(text.data, size_t(text.capacity));
    text.Reset(nullptr);
}

}  // namespace

IDvSSH::OPT_BASE::OPT_BASE() {
    FillTableOrder(ssh2Methods + kSsh2UserAuthOffset, kSsh2UserAuthSlots, kSsh2UserAuthNames);
    FillTableOrder(ssh2Methods + kSsh2KexOffset, kSsh2KexSlots, kSsh2KexNames);
    FillTableOrder(ssh2Methods + kSsh2HostKeyOffset, kSsh2HostKeySlots, kSsh2HostKeyNames);
    FillTableOrder(ssh2Methods + kSsh2CipherOffset, kSsh2CipherSlots, kSsh2CipherNames);
    FillTableOrder(ssh2Methods + kSsh2MacOffset, kSsh2MacSlots, kSsh2MacNames);
    FillTableOrder(ssh2Methods + kSsh2CompressionOffset, kSsh2CompressionSlots, kSsh2CompressionNames);
}

IDvSSH_CommonOptions::~IDvSSH_CommonOptions() {
    while (keyedStrings_) {
        // The successor must be read before its node is deleted.
        KeyedString* next = keyedStrings_->next;
        delete keyedStrings_;
        keyedStrings_ = next;
    }
    ClearAndFree(password);
}

void IDvSSH_CommonOptions::SetString(int32_t key, const char* text) {
    // link addresses the pointer that leads to the current node, so removing the head and
    // appending at the end need no special case.
    KeyedString** link = &keyedStrings_;
    for (; *link; link = &(*link)->next) {
        if ((*link)->key != key) continue;
        if (text) {
            (*link)->value.Assign(text, -1);
        } else {
            KeyedString* gone = *link;
            *link = gone->next;
            delete gone;
        }
        return;
    }
    if (!text) return;
    auto* node = new KeyedString{key, {}, nullptr};
    node->value.Assign(text, -1);
    *link = node;
}

const char* IDvSSH_CommonOptions::GetString(int32_t key, int32_t* length) const {
    for (const KeyedString* node = keyedStrings_; node; node = node->next) {
        if (node->key != key) continue;
        if (length) *length = node->value.length;
        return node->value.Text();
    }
    if (!length) return nullptr;
    *length = 0;
    return "";
}

void IDvSSH_CommonOptions::AppendHostName(IDvByteString& out) const {
    out.Append(host.Text(), host.length);
    if (address.length == 0) return;
    // The lengths are compared first because memcmp reads host.length bytes from both texts.
    if (address.length == host.length && std::memcmp(address.Text(), host.Text(), size_t(host.length)) == 0)
        return;
    out.Append("(", 1);
    out.Append(address.Text(), address.length);
    out.Append(")", 1);
}

void IDvSSH_CommonOptions::ForgetCredentials() {
    ClearAndFree(userName);
    ClearAndFree(password);
}

IDvSshTextPrompt::~IDvSshTextPrompt() {
    ClearAndFree(answer);
}
