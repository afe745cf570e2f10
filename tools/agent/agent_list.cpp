/*
 * Keeps the entries in a doubly linked list that owns deep copies of what callers pass in. Add
 * puts new entries at the head, so after two calls the entry with serial 2 comes before serial 1.
 * Find keeps each pair of kind and key unique, and every removal, the destructor's included, goes
 * through Remove and FreeEntry.
 */
#include "tools/agent/agent_list.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "ssh/options/ssh_options.h"

namespace {

// Asks for at least one byte, since malloc(0) may return null and callers take null to mean that
// memory ran out.
uint8_t* CopyBytes(const void* bytes, size_t n) {
    auto* copy = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (copy && n) std::memcpy(copy, bytes, n);
    return copy;
}

// Also takes a half-built entry from Add, as free accepts null. It does not unlink, so a listed
// entry must be unlinked first. OPENSSL_cleanse is used because a compiler may drop a plain memset
// just before free.
void FreeEntry(IDvAgentEntry* entry) {
    if (entry->value) OPENSSL_cleanse(entry->value, size_t(entry->valueLength));
    std::free(entry->value);
    std::free(entry->key);
    std::free(entry->kind);
    std::free(entry->label);
    delete entry;
}

}  // namespace

IDvAgentList::~IDvAgentList() {
    RemoveAll();
}

IDvAgentEntry* IDvAgentList::Find(const char* kind, std::span<const uint8_t> key) const {
    if (!kind || !kind[0] || key.empty()) return nullptr;
    const size_t kindLength = std::strlen(kind);
    // Lengths are compared before bytes, so memcmp stays inside both buffers and "ssh-rsa" (7)
    // does not match "ssh-rsa1" (8).
    for (IDvAgentEntry* entry = head_; entry; entry = entry->next)
        if (std::strlen(entry->kind) == kindLength && std::memcmp(entry->kind, kind, kindLength) == 0 &&
            size_t(entry->keyLength) == key.size() && std::memcmp(entry->key, key.data(), key.size()) == 0)
            return entry;
    return nullptr;
}

IDvAgentEntry* IDvAgentList::FindSerial(uint32_t serial) const {
    for (IDvAgentEntry* entry = head_; entry; entry = entry->next)
        if (entry->serial == serial) return entry;
    return nullptr;
}

IDvAgentEntry* IDvAgentList::Add(const IDvSshAgentRecord& record) {
    if (!record.kind || !record.kind[0] || !record.key || record.keyLength <= 0 || !record.value ||
        record.valueLength <= 0)
        return nullptr;
    if (Find(record.kind, {record.key, size_t(record.keyLength)})) return nullptr;
    auto* entry = new (std::nothrow) IDvAgentEntry;
    if (!entry) return nullptr;
    entry->kind = reinterpret_cast<char*>(CopyBytes(record.kind, std::strlen(record.kind) + 1));
    entry->key = CopyBytes(record.key, size_t(record.keyLength));
    entry->keyLength = record.keyLength;
    entry->value = CopyBytes(record.value, size_t(record.valueLength));
    entry->valueLength = record.valueLength;
    bool ok = entry->kind && entry->key && entry->value;
    if (ok && record.label) {
        size_t n = 0;
        while (record.label[n]) ++n;
        entry->label = reinterpret_cast<WCHAR*>(CopyBytes(record.label, (n + 1) * sizeof(WCHAR)));
        ok = entry->label != nullptr;
    }
    if (!ok) {
        FreeEntry(entry);
        return nullptr;
    }
    // A serial is taken only once every copy has succeeded, so a failed Add uses none up.
    entry->serial = nextSerial_++;
    entry->next = head_;
    if (head_) head_->previous = entry;
    head_ = entry;
    return entry;
}

void IDvAgentList::Remove(IDvAgentEntry* entry) {
    if (!entry) return;
    // An entry without a predecessor is the head, so head_ moves on instead.
    if (entry->previous)
        entry->previous->next = entry->next;
    else if (head_ == entry)
        head_ = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
    FreeEntry(entry);
}

void IDvAgentList::RemoveAll() {
    while (head_) Remove(head_);
}
