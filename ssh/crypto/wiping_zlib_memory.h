// zlib's memory functions for the "zlib" streams. A stream's history and buffers hold the
// plaintext of what passed through it (passwords and keyboard-interactive answers among it), so
// every block is cleared before it is freed. Each block carries its size in front of it.
#pragma once

#include <zlib.h>

#include <cstddef>

class IDvWipingZlibMemory {
  public:
    // Takes each block once it is cleared, instead of freeing it (tests look at what is left).
    using Release = void (*)(void* block, size_t size);

    explicit IDvWipingZlibMemory(Release release = nullptr) : release_(release) {}
    IDvWipingZlibMemory(const IDvWipingZlibMemory&) = delete;
    IDvWipingZlibMemory& operator=(const IDvWipingZlibMemory&) = delete;

    // Makes the stream allocate through this object; before deflateInit or inflateInit. The
    // object must outlive the stream's end.
    void Attach(z_stream& stream);

  private:
    static voidpf Allocate(voidpf opaque, uInt items, uInt size);
    static void Free(voidpf opaque, voidpf address);

    Release release_;
};
