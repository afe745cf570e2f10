// The login agent's store: private keys loaded from key files and the passwords and
// keyboard-interactive answers that logins cache, each under a kind and a key. It lives in
// memory only, on the UI thread; every value is wiped when its entry goes and when the list
// ends. Entries carry serial numbers, so that a holder of a reference (a dialog row) finds out
// whether the entry is still there after messages were handled.
#pragma once

#include <cstdint>
#include <span>

#include "platform/types.h"

struct IDvSshAgentRecord;

struct IDvAgentEntry {
    char* kind = nullptr;  // NUL-terminated
    uint8_t* key = nullptr;
    int32_t keyLength = 0;
    uint8_t* value = nullptr;  // the secret
    int32_t valueLength = 0;
    WCHAR* label = nullptr;  // may be null
    uint32_t serial = 0;     // unique for the list's life
    IDvAgentEntry* previous = nullptr;
    IDvAgentEntry* next = nullptr;
};

class IDvAgentList {
  public:
    IDvAgentList() = default;
    IDvAgentList(const IDvAgentList&) = delete;
    IDvAgentList& operator=(const IDvAgentList&) = delete;
    // Removes every entry (values wiped).
    ~IDvAgentList();

    IDvAgentEntry* Head() const { return head_; }
    bool IsEmpty() const { return head_ == nullptr; }
    // The entry of the kind and key: kind not empty, key not empty, both equal in length and bytes.
    IDvAgentEntry* Find(const char* kind, std::span<const uint8_t> key) const;
    // The entry with this serial, or null when it was removed.
    IDvAgentEntry* FindSerial(uint32_t serial) const;
    // A copy of the record's kind, key, value and label at the head. Null when a part is missing
    // or empty, when memory runs out, or when the kind and key are held already (the stored
    // value is kept).
    IDvAgentEntry* Add(const IDvSshAgentRecord& record);
    // Unlinks the entry and frees it, its value wiped first.
    void Remove(IDvAgentEntry* entry);
    void RemoveAll();

  private:
    IDvAgentEntry* head_ = nullptr;
    uint32_t nextSerial_ = 1;
};
