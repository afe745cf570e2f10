// The registry's contents in memory, and the hive file format they are kept in.
//
// File: header "PLCNREG1", generation (u64), payload size (u32), FNV-1a 32 of the payload
// (u32); then records, little-endian:
//   1 hive:  u8 hive index                      (the following keys belong to that hive)
//   2 key:   u16 depth, u16 name units, name   (depth 1 is a key directly below the hive)
//   3 value: u16 name units, name, u32 type, u32 data size, data   (of the key read last)
// Keys are written depth first, so a key's parent is the latest key one level up.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform::registry {

// A key name is one component; deeper than this no program goes, and the parser never nests.
constexpr size_t kMaxKeyNameUnits = 255;
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxValueNameUnits = 16383;
// Values are small settings; a megabyte bounds what one write can make the file carry.
constexpr size_t kMaxValueBytes = 1024 * 1024;
constexpr size_t kMaxHiveFileBytes = 64 * 1024 * 1024;
constexpr size_t kHeaderBytes = 24;

struct Value {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key {
    std::u16string name;
    std::vector<Value> values;
    std::vector<std::unique_ptr<Key>> subkeys;

    Key* FindSubkey(std::u16string_view name) const;
    Value* FindValue(std::u16string_view name);
};

enum HiveIndex { kLocalMachine = 0, kCurrentUser = 1, kHiveCount = 2 };

struct Hives {
    Key roots[kHiveCount];
};

// What a new device's registry holds before any program writes: the shell's list of the
// application buttons (one subkey "40%02X" per key code, with its display name), the four
// that the desktop keys stand for.
Hives FactoryHives();

// The checksum of the header: FNV-1a 32 of the payload.
uint32_t HiveChecksum(const BYTE* data, size_t size);
std::vector<BYTE> SerializeHives(const Hives& hives, uint64_t generation);
// False for anything but a whole, well-formed file; `out` is then left empty.
bool ParseHives(const BYTE* data, size_t size, Hives* out, uint64_t* generation);
// The generation of a file from its first kHeaderBytes, or false when that is not a header.
bool ReadGeneration(const BYTE* header, size_t size, uint64_t* generation);

}  // namespace platform::registry
