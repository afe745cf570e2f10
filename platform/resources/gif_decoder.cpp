// GIF through giflib's record-level reader, so that every size is checked before anything is
// allocated (GIF89a: logical screen, extensions, image descriptors, interlaced rows).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/resources/image_decoders.h"

namespace platform {
namespace {

// Read cursor over the caller's bytes, which are not copied. `position` never passes `size`;
// otherwise the subtraction in ReadMemory would wrap around.
struct MemoryInput {
    const BYTE* data;
    size_t size;
    size_t position;
};

// giflib's read callback. It hands over at most what is left: with 10 bytes remaining and 16
// wanted it returns 10, and the short count is how giflib notices truncated data.
int ReadMemory(GifFileType* gif, GifByteType* out, int wanted) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    if (wanted <= 0) return 0;
    const size_t count = std::min(size_t(wanted), input->size - input->position);
    std::memcpy(out, input->data + input->position, count);
    input->position += count;
    return int(count);
}

// Lets each return path of DecodeGif close the giflib handle. The close error is dropped, as the
// decoding result is settled by then.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// The transparent colour index of a graphic control extension, or -1 (GIF89a §23).
bool ReadExtension(GifFileType* gif, int& transparentIndex) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // block[0] is the length byte and the payload starts at block + 1. A later control block
    // replaces the index of an earlier one; one without transparency sets it back to
    // NO_TRANSPARENT_COLOR.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparentIndex = control.TransparentColor;
    }
    // The sub-blocks have to be read up to the null block, or the next record type would be taken
    // from the middle of this extension.
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// Row order of an interlaced image: four passes (GIF89a appendix E).
struct InterlacePass {
    int first;
    int step;
};
// With 10 rows the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9, so each row is reached once.
constexpr InterlacePass kInterlacePasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

bool ReadFirstImage(GifFileType* gif, int transparentIndex, Image& out) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colors = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colors == nullptr || desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxImageSide ||
        desc.Height > kMaxImageSide || desc.Left < 0 || desc.Top < 0) {
        return false;
    }
    // A pixel index is one byte, so 256 entries cover every value; indices beyond the colour map
    // stay 0, which is fully clear.
    uint32_t palette[256] = {};
    const int colorCount = std::min(colors->ColorCount, 256);
    for (int i = 0; i < colorCount; ++i) {
        const GifColorType& c = colors->Colors[i];
        palette[i] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
    }
    if (transparentIndex >= 0 && transparentIndex < 256) palette[transparentIndex] = 0;

    std::vector<GifPixelType> line(size_t(desc.Width));
    // On a screen 100 wide, an image at Left 90 with Width 20 stores 10 pixels per row, and one at
    // Left 120 stores none. Rows below the screen are still decoded, but not stored.
    auto storeRow = [&](int row) {
        const int y = desc.Top + row;
        if (y >= out.height) return;
        uint32_t* target = out.pixels.data() + size_t(y) * out.width;
        // The image may reach past the logical screen; what lies outside is cut.
        const int visible = std::min(desc.Width, out.width - std::min(desc.Left, out.width));
        for (int x = 0; x < visible; ++x) target[desc.Left + x] = palette[line[size_t(x)]];
    };
    if (desc.Interlace) {
        for (const InterlacePass& pass : kInterlacePasses) {
            for (int row = pass.first; row < desc.Height; row += pass.step) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
                storeRow(row);
            }
        }
    } else {
        for (int row = 0; row < desc.Height; ++row) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
            storeRow(row);
        }
    }
    return true;
}

}  // namespace

bool IsGifData(const BYTE* data, size_t size) {
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool DecodeGif(const BYTE* data, size_t size, Image& out) {
    // Declared before `gif` and so destroyed after it: giflib keeps the address as UserData until
    // the file is closed.
    MemoryInput input{data, size, 0};
    int error = 0;
    GifFile gif(DGifOpen(&input, ReadMemory, &error));
    if (!gif) return false;
    if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->SWidth > kMaxImageSide ||
        gif->SHeight > kMaxImageSide) {
        return false;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // Zero is a clear pixel, so screen areas that the image does not cover stay transparent.
    out.pixels.assign(size_t(out.width) * out.height, 0);
    int transparentIndex = NO_TRANSPARENT_COLOR;
    // Extensions before the first image only update transparentIndex; that image then ends the
    // loop, so later frames of an animation are not read.
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return false;
        switch (record) {
            case EXTENSION_RECORD_TYPE:
                if (!ReadExtension(gif.get(), transparentIndex)) return false;
                break;
            case IMAGE_DESC_RECORD_TYPE:
                return ReadFirstImage(gif.get(), transparentIndex, out);
            default:
                // The trailer (or anything else) before any image: nothing to show.
                return false;
        }
    }
}

}  // namespace platform
