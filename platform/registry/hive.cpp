/*
 * Turns the registry tree into the bytes of a hive file and back. SerializeHives walks each root
 * depth first and puts a header with the payload's size and checksum in front. ParseHives checks
 * that header against the payload before ParsePayload rebuilds the tree, using a stack of the
 * latest key at each depth. Reader's failure flag sticks, so the parser can read several fields
 * and test once. The lookups on Key ignore case and return pointers into the tree itself.
 */
#include "platform/registry/hive.h"

#include <cstring>

#include "platform/files/name_fold.h"

namespace platform::registry {

// The product wraps modulo 2^32, as the hash needs. Empty input gives the starting value.
uint32_t HiveChecksum(const BYTE* data, size_t size) {
    uint32_t hash = 2166136261u;  // FNV-1a, 32 bits
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

namespace {

// Held without a terminator, so sizeof is 8 and also the offset of the generation field.
constexpr char kMagic[8] = {'P', 'L', 'C', 'N', 'R', 'E', 'G', '1'};
enum RecordTag : BYTE { kHiveRecord = 1, kKeyRecord = 2, kValueRecord = 3 };

class Writer {
  public:
    std::vector<BYTE> bytes;
    void U8(BYTE v) { bytes.push_back(v); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void Text(const std::u16string& text) {
        // The length counts 16-bit units, not bytes, and must fit in 16 bits; both name limits in
        // hive.h do.
        U16(uint16_t(text.size()));
        for (char16_t c : text) U16(c);
    }

  private:
    void Le(uint64_t v, int n) {
        // Lowest byte first: 0x0102 with n = 2 is written as 02 01.
        for (int i = 0; i < n; ++i) bytes.push_back(BYTE(v >> (8 * i)));
    }
};

// Bounds-checked reading: the first shortfall sticks, and later reads give zeros.
class Reader {
  public:
    Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ == size_; }
    uint64_t Le(size_t n) {
        // pos_ never passes size_, so this subtraction cannot wrap, while pos_ + n could.
        if (!ok_ || n > size_ - pos_) return Fail();
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint64_t(data_[pos_ + i]) << (8 * i);
        pos_ += n;
        return v;
    }
    bool Text(size_t maxUnits, std::u16string* out) {
        size_t units = size_t(Le(2));
        // The length is checked against the bytes left before the resize, so a wrong length never
        // sizes the string.
        if (!ok_ || units > maxUnits || units > (size_ - pos_) / 2) return Fail();
        out->resize(units);
        for (size_t i = 0; i < units; ++i) (*out)[i] = char16_t(Le(2));
        return ok_;
    }
    bool Bytes(size_t n, std::vector<BYTE>* out) {
        if (!ok_ || n > size_ - pos_) return Fail();
        out->assign(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return true;
    }

  private:
    // The 0 also serves as false for the callers that return bool.
    uint64_t Fail() {
        ok_ = false;
        return 0;
    }
    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

void WriteKey(Writer& out, const Key& key, size_t depth) {
    // A root has no record of its own: the hive record before it stands for it, and its values
    // follow directly.
    if (depth > 0) {
        out.U8(kKeyRecord);
        out.U16(uint16_t(depth));
        out.Text(key.name);
    }
    // Values must come before the subkeys. The parser gives a value to the key read last, so
    // values written later would land on a descendant.
    for (const Value& value : key.values) {
        out.U8(kValueRecord);
        out.Text(value.name);
        out.U32(value.type);
        out.U32(uint32_t(value.data.size()));
        out.bytes.insert(out.bytes.end(), value.data.begin(), value.data.end());
    }
    for (const auto& subkey : key.subkeys) WriteKey(out, *subkey, depth + 1);
}

// A backslash separates path components and empty components are skipped, so no subkey text could
// reach a key with such a name.
bool ValidKeyName(const std::u16string& name) {
    return !name.empty() && name.find(u'\\') == std::u16string::npos;
}

bool ParsePayload(Reader& in, Hives* hives) {
    std::vector<Key*> stack;  // stack[0] is the hive root, stack[d] the latest key of depth d
    while (in.Ok() && !in.AtEnd()) {
        BYTE tag = BYTE(in.Le(1));
        if (tag == kHiveRecord) {
            uint64_t index = in.Le(1);
            // An index cut off by the end of the data reads as 0 and passes here; the failure flag
            // then ends the loop and the final Ok() gives false.
            if (index >= kHiveCount) return false;
            stack.assign(1, &hives->roots[index]);
        } else if (tag == kKeyRecord) {
            size_t depth = size_t(in.Le(2));
            auto key = std::make_unique<Key>();
            if (!in.Text(kMaxKeyNameUnits, &key->name) || !ValidKeyName(key->name)) return false;
            // A key may go at most one level below the latest one. With the root, A and A\B on the
            // stack (size 3), depth 3 makes a child of B and depth 1 a new child of the root, but
            // depth 4 would skip a level.
            if (stack.empty() || depth == 0 || depth > stack.size() || depth > kMaxKeyDepth) return false;
            // Drops the finished keys at this depth and below, which leaves the parent on top.
            stack.resize(depth);
            Key* parent = stack.back();
            parent->subkeys.push_back(std::move(key));
            stack.push_back(parent->subkeys.back().get());
        } else if (tag == kValueRecord) {
            if (stack.empty()) return false;
            Value value;
            if (!in.Text(kMaxValueNameUnits, &value.name)) return false;
            value.type = DWORD(in.Le(4));
            size_t size = size_t(in.Le(4));
            if (size > kMaxValueBytes || !in.Bytes(size, &value.data)) return false;
            stack.back()->values.push_back(std::move(value));
        } else {
            return false;
        }
    }
    return in.Ok();
}

}  // namespace

// Linear search in stored order; among names that differ only in case the first wins.
Key* Key::FindSubkey(std::u16string_view name) const {
    for (const auto& subkey : subkeys) {
        if (files::EqualsNoCase(subkey->name, name)) return subkey.get();
    }
    return nullptr;
}

// The pointer leads into the vector, so adding or erasing a value of this key makes it invalid.
Value* Key::FindValue(std::u16string_view name) {
    for (Value& value : values) {
        if (files::EqualsNoCase(value.name, name)) return &value;
    }
    return nullptr;
}

std::vector<BYTE> SerializeHives(const Hives& hives, uint64_t generation) {
    Writer payload;
    for (int index = 0; index < kHiveCount; ++index) {
        payload.U8(kHiveRecord);
        payload.U8(BYTE(index));
        WriteKey(payload, hives.roots[index], 0);
    }
    Writer file;
    file.bytes.reserve(kHeaderBytes + payload.bytes.size());
    for (char c : kMagic) file.U8(BYTE(c));
    file.U64(generation);
    file.U32(uint32_t(payload.bytes.size()));
    // Covers the payload alone, not the header fields before it.
    file.U32(HiveChecksum(payload.bytes.data(), payload.bytes.size()));
    file.bytes.insert(file.bytes.end(), payload.bytes.begin(), payload.bytes.end());
    return std::move(file.bytes);
}

bool ReadGeneration(const BYTE* header, size_t size, uint64_t* generation) {
    // The size test must come first, as the comparison reads 8 bytes.
    if (size < kHeaderBytes || std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
    Reader in(header + sizeof kMagic, 8);
    *generation = in.Le(8);
    return true;
}

// `generation` can already be set when a later check fails, so it counts only when the result is
// true.
bool ParseHives(const BYTE* data, size_t size, Hives* out, uint64_t* generation) {
    *out = Hives();
    if (size > kMaxHiveFileBytes || !ReadGeneration(data, size, generation)) return false;
    // The size and checksum fields lie at offset 16, after 8 bytes of magic and 8 of generation.
    Reader header(data + 16, 8);
    size_t payloadSize = size_t(header.Le(4));
    uint32_t checksum = uint32_t(header.Le(4));
    // ReadGeneration has made sure of 24 bytes, so the subtraction cannot wrap. Equality refuses
    // both a shortened file and one with extra bytes.
    if (payloadSize != size - kHeaderBytes) return false;
    const BYTE* payload = data + kHeaderBytes;
    if (HiveChecksum(payload, payloadSize) != checksum) return false;
    Reader in(payload, payloadSize);
    // A parse that fails midway has already added keys, so the partial tree is thrown away below.
    if (ParsePayload(in, out)) return true;
    *out = Hives();
    return false;
}

}  // namespace platform::registry
