// Feeds arbitrary bytes as a known-hosts file and an entry to look up in it.
//
// Input: one byte choosing how many of the entry's fields name the host (1 + byte % count),
// the entry's line (fields split at bytes at or below 0x20, up to kEntryFields of them), an LF,
// then the file's text, which is written to one file in a temporary device root (made once per
// process). A lookup in a readable file never says UNREADABLE. The entry is then appended:
// the file must still begin with its old text and hold the entry as one line, and a lookup
// that found nothing before must now find the entry KNOWN, while one that decided before
// decides the same way again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_device_root.h"
#include "platform/files.h"
#include "ssh/keys/known_hosts.h"

namespace {

constexpr char kFileName[] = "known_hosts2";
constexpr WCHAR kDevicePath[] = u"\\known_hosts2";
// Host, key type and blob, as the SSH2 file holds them, and one spare.
constexpr int32_t kEntryFields = 4;
// Well below the line reader's token limit, so an appended entry reads back whole.
constexpr int32_t kMaxFieldBytes = 1024;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const char* lineEnd = static_cast<const char*>(std::memchr(text + 1, '\n', size - 1));
    if (!lineEnd) return 0;

    const char* fields[kEntryFields];
    int32_t lengths[kEntryFields];
    int32_t count = 0;
    for (const char* at = text + 1; at < lineEnd;) {
        if (BYTE(*at) <= 0x20) {
            ++at;
            continue;
        }
        const char* begin = at;
        while (at < lineEnd && BYTE(*at) > 0x20) ++at;
        if (count == kEntryFields || at - begin > kMaxFieldBytes) return 0;
        fields[count] = begin;
        lengths[count++] = int32_t(at - begin);
    }
    if (count == 0) return 0;
    const int32_t identity = 1 + data[0] % count;

    const std::string old(lineEnd + 1, text + size);
    WriteFuzzDeviceFile(kFileName, old.data(), old.size());
    const KnownHostResult before = LookupKnownHost(kDevicePath, fields, lengths, identity, count);
    Check(before == KNOWNHOST_UNKNOWN || before == KNOWNHOST_KNOWN || before == KNOWNHOST_CHANGED);

    Check(AppendKnownHost(kDevicePath, fields, lengths, count));
    std::string entry;
    if (!old.empty() && old.back() != '\n') entry += '\n';
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) entry += ' ';
        entry.append(fields[i], size_t(lengths[i]));
    }
    entry += '\n';
    Check(ReadFuzzDeviceFile(kFileName) == old + entry);

    const KnownHostResult after = LookupKnownHost(kDevicePath, fields, lengths, identity, count);
    Check(after == (before == KNOWNHOST_UNKNOWN ? KNOWNHOST_KNOWN : before));
    return 0;
}
