/*
 * Looks up the built-in SSH2 method tables by kind or by index, and extends stored lists with
 * methods added later. Lookups and extension read the same constant tables, whose closing null
 * ends a walk and sets the index limit. FillAddedMethods is the one function here that changes
 * data, namely the list passed to it.
 */
#include "ssh/options/method_names.h"

#include <strings.h>

#include <cstring>

namespace {

// N counts the terminator: the four host key names give N = 5, so 0 to 3 are valid and 4, 255 or a
// negative index gives null.
template <size_t N>
const char* NameAt(const char* const (&table)[N], int index) {
    // The last entry is the terminating null.
    return index >= 0 && size_t(index) < N - 1 ? table[index] : nullptr;
}

// Whether the comma list holds the name (ASCII case ignored).
bool ListHolds(const IDvByteString& list, const char* name) {
    const size_t n = std::strlen(name);
    const char* text = list.Text();
    const char* end = text + list.length;
    while (text <= end) {
        const char* comma = static_cast<const char*>(std::memchr(text, ',', size_t(end - text)));
        const char* stop = comma ? comma : end;
        // The lengths must agree first, so a name is not found inside a longer one that starts
        // with it.
        if (size_t(stop - text) == n && strncasecmp(text, name, n) == 0) return true;
        text = stop + 1;
    }
    return false;
}

}  // namespace

const char* const* GetSsh2DefaultMethodNames(int kind) {
    switch (kind) {
        case kSsh2UserAuthKind:
            return kSsh2UserAuthNames;
        case kSsh2KexKind:
            return kSsh2KexNames;
        case kSsh2HostKeyKind:
            return kSsh2HostKeyNames;
        case kSsh2CipherKind:
            return kSsh2CipherNames;
        case kSsh2MacKind:
            return kSsh2MacNames;
        case kSsh2CompressionKind:
            return kSsh2CompressionNames;
    }
    return nullptr;
}

const char* const* GetSsh2AddedMethodNames(int kind) {
    switch (kind) {
        case kSsh2KexKind:
            return kSsh2AddedKexNames;
        case kSsh2HostKeyKind:
            return kSsh2AddedHostKeyNames;
    }
    return nullptr;
}

void FillAddedMethods(int kind, IDvByteString& list) {
    const char* const* added = GetSsh2AddedMethodNames(kind);
    // An empty list stands for the default order, and appending would turn it into a list of the
    // added methods alone.
    if (!added || list.length == 0) return;
    // One added name is enough to leave the list alone, so a choice to omit the others survives.
    // This check is finished before the first append, which would otherwise satisfy it.
    for (const char* const* name = added; *name; ++name)
        if (ListHolds(list, *name)) return;
    for (const char* const* name = added; *name; ++name) {
        list.Append(",", 1);
        list.Append(*name, int32_t(std::strlen(*name)));
    }
}

const char* GetKexMethodName(int index) {
    return NameAt(kSsh2KexNames, index);
}
const char* GetHostKeyMethodName(int index) {
    return NameAt(kSsh2HostKeyNames, index);
}
const char* GetCipherName(int index) {
    return NameAt(kSsh2CipherNames, index);
}
const char* GetMacName(int index) {
    return NameAt(kSsh2MacNames, index);
}
const char* GetCompressionName(int index) {
    return NameAt(kSsh2CompressionNames, index);
}
