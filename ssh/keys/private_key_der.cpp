#include "ssh/keys/private_key_der.h"

namespace {

constexpr uint8_t kTagMask = 0x1F;
constexpr uint32_t kSequenceTag = 16;
constexpr int kMaxLengthBytes = 4;
// Tags beyond this are no key's; it keeps the base-128 sum in range.
constexpr uint32_t kMaxTag = 0x00FFFFFF;

}  // namespace

bool ReadDerElement(std::span<const uint8_t> data, size_t& position, DerElement& out) {
    size_t pos = position;
    if (pos >= data.size()) return false;
    uint32_t tag = data[pos++] & kTagMask;
    if (tag == kTagMask) {
        tag = 0;
        uint8_t b;
        do {
            if (pos >= data.size() || tag > kMaxTag) return false;
            b = data[pos++];
            tag = tag << 7 | (b & 0x7F);
        } while (b & 0x80);
    }
    if (pos >= data.size()) return false;
    size_t length = data[pos++];
    if (length & 0x80) {
        const int count = int(length & 0x7F);
        if (count == 0 || count > kMaxLengthBytes || size_t(count) > data.size() - pos) return false;
        length = 0;
        for (int i = 0; i < count; ++i) length = length << 8 | data[pos++];
    }
    if (length > data.size() - pos) return false;
    out.tag = tag;
    out.value = data.subspan(pos, length);
    position = pos + length;
    return true;
}

std::span<const uint8_t> DerKeyNumbers(std::span<const uint8_t> data) {
    size_t position = 0;
    DerElement sequence;
    if (!ReadDerElement(data, position, sequence) || sequence.tag != kSequenceTag) return {};
    size_t inner = 0;
    DerElement version;
    if (!ReadDerElement(sequence.value, inner, version) || version.value.size() != 1 || version.value[0] != 0)
        return {};
    return sequence.value.subspan(inner);
}
