#include "tools/agent/agent_requests.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "common/strings.h"
#include "net/link_events.h"
#include "ssh/options/ssh_options.h"

namespace {

constexpr char kSsh1RsaKind[] = "ssh-rsa1";

// The count, then each listed key: SSH1 as its identity bytes, SSH2 as a string; each with an
// empty comment. Nothing is written when no entry is listed, so the engine answers "no keys".
void ListKeys(const IDvAgentList& list, bool ssh1, IDvPacketBuffer& out) {
    const int32_t countAt = out.length;
    if (!out.PutUint32(0)) return;
    uint32_t count = 0;
    for (const IDvAgentEntry* entry = list.Head(); entry; entry = entry->next) {
        const std::string_view kind(entry->kind);
        const bool listed = ssh1 ? kind == kSsh1RsaKind : kind == "ssh-rsa" || kind == "ssh-dss";
        if (!listed) continue;
        const bool written = (ssh1 || out.PutUint32(uint32_t(entry->keyLength))) &&
                             out.PutBytes(entry->key, entry->keyLength) && out.PutUint32(0);
        if (!written) break;
        ++count;
    }
    if (count > 0)
        out.PatchUint32(countAt, count);
    else
        out.length = countAt;
}

}  // namespace

bool HandleAgentRequest(std::unique_ptr<IDvAgentList>& list, bool enabled, int32_t code, intptr_t argument) {
    const bool agentCode = code == LINKEVT_AGENT_GET || code == LINKEVT_AGENT_STORE ||
                           code == LINKEVT_AGENT_FORGET || code == LINKEVT_AGENT_LIST_SSH1_KEYS ||
                           code == LINKEVT_AGENT_LIST_SSH2_KEYS;
    if (!agentCode || !argument || !enabled) return agentCode;
    if (code == LINKEVT_AGENT_LIST_SSH1_KEYS || code == LINKEVT_AGENT_LIST_SSH2_KEYS) {
        if (list)
            ListKeys(*list, code == LINKEVT_AGENT_LIST_SSH1_KEYS,
                     *reinterpret_cast<IDvPacketBuffer*>(argument));
        return true;
    }
    auto& record = *reinterpret_cast<IDvSshAgentRecord*>(argument);
    if (code == LINKEVT_AGENT_STORE) {
        if (!list) list.reset(new (std::nothrow) IDvAgentList);
        if (list) list->Add(record);
        return true;
    }
    if (!list || !record.key || record.keyLength <= 0) return true;
    IDvAgentEntry* entry = list->Find(record.kind, {record.key, size_t(record.keyLength)});
    if (!entry) return true;
    if (code == LINKEVT_AGENT_FORGET) {
        list->Remove(entry);
        return true;
    }
    // The engine reads the value after this returns, when the entry may be gone: it gets its
    // own copy, which it wipes and frees.
    auto* copy = static_cast<uint8_t*>(std::malloc(size_t(entry->valueLength)));
    if (!copy) return true;
    std::memcpy(copy, entry->value, size_t(entry->valueLength));
    record.value = copy;
    record.valueLength = entry->valueLength;
    return true;
}
