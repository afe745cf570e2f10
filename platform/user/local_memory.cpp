// Movable memory blocks (LocalAlloc and GlobalAlloc). Blocks never move here, so a handle is
// the address of its block; the table knows each block's size and lock count, and refuses
// handles it did not give out.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/user.h"

namespace {

// Largest block: sizes come from callers that may take them from outside.
constexpr size_t kMaxBlock = size_t(1) << 30;

// size is what the caller asked for, which may be 0 although one byte was allocated; locks counts
// LocalLock calls not yet undone.
struct Block {
    size_t size;
    int locks;
};

// lock guards the map. A handle is looked up here before its memory is touched, so an unknown
// pointer is never resized or freed.
struct BlockTable {
    std::mutex lock;
    std::unordered_map<void*, Block> blocks;
};

BlockTable& Blocks() {
    static auto* table = new BlockTable;  // lives until exit
    return *table;
}

HLOCAL Allocate(UINT flags, size_t bytes) {
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // At least one byte is asked for, because malloc(0) may return null, which would look like a
    // failure.
    void* memory =
        (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!memory) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BlockTable& table = Blocks();
    std::lock_guard guard(table.lock);
    table.blocks[memory] = Block{bytes, 0};
    return static_cast<HLOCAL>(memory);
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
    return Allocate(flags, bytes);
}

// The address may change, so the caller must go on with the returned handle. On failure the old
// block, its size and its lock count stay valid.
HLOCAL LocalReAlloc(HLOCAL memory, size_t bytes, UINT flags) {
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BlockTable& table = Blocks();
    std::lock_guard guard(table.lock);
    auto found = table.blocks.find(memory);
    if (found == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const size_t old = found->second.size;
    void* moved = std::realloc(memory, bytes ? bytes : 1);
    if (!moved) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Only the growth is cleared: from 10 to 16 bytes, that is bytes 10 to 15.
    if ((flags & LMEM_ZEROINIT) && bytes > old) std::memset(static_cast<char*>(moved) + old, 0, bytes - old);
    Block block{bytes, found->second.locks};
    // Erase comes first: where realloc kept the address, erasing after the insert would remove the
    // new entry. The lock count carries over.
    table.blocks.erase(found);
    table.blocks[moved] = block;
    return static_cast<HLOCAL>(moved);
}

// The handle is already the address, so locking only raises the count.
LPVOID LocalLock(HLOCAL memory) {
    BlockTable& table = Blocks();
    std::lock_guard guard(table.lock);
    auto found = table.blocks.find(memory);
    if (found == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++found->second.locks;
    return memory;
}

BOOL LocalUnlock(HLOCAL memory) {
    BlockTable& table = Blocks();
    std::lock_guard guard(table.lock);
    auto found = table.blocks.find(memory);
    // An unknown handle and an unlocked block both give FALSE, and the count never falls below
    // zero.
    if (found == table.blocks.end() || found->second.locks == 0) return FALSE;
    // Nonzero while the block stays locked, as on the platform.
    return --found->second.locks > 0 ? TRUE : FALSE;
}

size_t LocalSize(HLOCAL memory) {
    BlockTable& table = Blocks();
    std::lock_guard guard(table.lock);
    auto found = table.blocks.find(memory);
    return found == table.blocks.end() ? 0 : found->second.size;
}

// Null is returned on success and the handle itself on failure; freeing null does nothing.
HLOCAL LocalFree(HLOCAL memory) {
    if (!memory) return nullptr;
    BlockTable& table = Blocks();
    std::lock_guard guard(table.lock);
    auto found = table.blocks.find(memory);
    if (found == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    table.blocks.erase(found);
    std::free(memory);
    return nullptr;
}

// The Global functions share one table with the Local ones, so a handle from either set works in
// the other.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    return Allocate(flags, bytes);
}
LPVOID GlobalLock(HGLOBAL memory) {
    return LocalLock(memory);
}
BOOL GlobalUnlock(HGLOBAL memory) {
    return LocalUnlock(memory);
}
size_t GlobalSize(HGLOBAL memory) {
    return LocalSize(memory);
}
HGLOBAL GlobalFree(HGLOBAL memory) {
    return LocalFree(memory);
}
