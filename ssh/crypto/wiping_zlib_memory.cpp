/*
 * Gives zlib blocks that remember their own length, because zlib's free callback passes just an
 * address and clearing needs the size.
 */
#include "ssh/crypto/wiping_zlib_memory.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

namespace {
// The size of the block in front of what zlib gets, padded to keep zlib's alignment.
constexpr size_t kHeaderBytes = alignof(std::max_align_t);
}  // namespace

void IDvWipingZlibMemory::Attach(z_stream& stream) {
    stream.zalloc = Allocate;
    stream.zfree = Free;
    // zlib hands this pointer back to Free, which reads release_ through it.
    stream.opaque = this;
}

voidpf IDvWipingZlibMemory::Allocate(voidpf, uInt items, uInt size) {
    const size_t bytes = size_t(items) * size_t(size);
    // Dividing back detects a product that wrapped, which can happen where size_t has 32 bits.
    if (size != 0 && bytes / size != items) return Z_NULL;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeaderBytes + bytes));
    if (!block) return Z_NULL;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + kHeaderBytes;
}

void IDvWipingZlibMemory::Free(voidpf opaque, voidpf address) {
    if (!address) return;
    unsigned char* block = static_cast<unsigned char*>(address) - kHeaderBytes;
    size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    // The size is read out before this, since the header is cleared with the rest.
    OPENSSL_cleanse(block, kHeaderBytes + bytes);
    const Release release = static_cast<IDvWipingZlibMemory*>(opaque)->release_;
    if (release)
        release(block, kHeaderBytes + bytes);
    else
        std::free(block);
}
