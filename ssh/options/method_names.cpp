#include "ssh/options/method_names.h"

namespace {

template <size_t N>
const char* NameAt(const char* const (&table)[N], int index) {
    // The last entry is the terminating null.
    return index >= 0 && size_t(index) < N - 1 ? table[index] : nullptr;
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
