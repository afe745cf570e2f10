// The image-list calls: creation, adding images from bitmaps, and drawing them.
#include "platform/gdi/image_list.h"

#include "platform/gdi/lines.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/user.h"

using platform::gdi::ImageList;

namespace platform::gdi {

// The system handle is tested before the table is searched. Any other handle gives null unless the
// table holds an ImageList for it. The returned pointer keeps the list alive for the whole call,
// even if another thread destroys the handle meanwhile.
std::shared_ptr<ImageList> LookupImageList(HIMAGELIST list) {
    if (list == platform::kSystemImageList) return SystemImageList();
    return LookupObjectAs<ImageList>(reinterpret_cast<HGDIOBJ>(list));
}

}  // namespace platform::gdi

namespace {

// A list side is at most a surface's.
bool ValidSide(int side) {
    return side > 0 && side <= platform::gdi::kMaxSurfaceSide;
}

// Null covers an unknown handle as well as an object of another type. The caller shares ownership
// of the surface, so it outlives a deletion of the bitmap.
std::shared_ptr<platform::gdi::Surface> BitmapSurface(HBITMAP bitmap) {
    auto object = platform::gdi::LookupObjectAs<platform::gdi::Bitmap>(reinterpret_cast<HGDIOBJ>(bitmap));
    return object ? object->surface : nullptr;
}

// Cuts `bitmap` into whole images of the list's size, left to right. The mask comes from
// `mask` (white is transparent; pixels beyond a smaller mask are opaque) or else from the
// pixels of colour `*maskColor`, which become black. Returns the first new index or -1.
int AddImages(HIMAGELIST handle, HBITMAP bitmap, platform::gdi::Surface* mask, const COLORREF* maskColor) {
    auto list = platform::gdi::LookupImageList(handle);
    auto surface = BitmapSurface(bitmap);
    if (!list || list->fixed || !surface) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The division drops a partial image at the right edge: a strip 70 wide cut for a list 16 wide
    // gives 4 images, and the last 6 columns are ignored. Rows below the list's height are ignored
    // too.
    const int count = surface->Width() / list->width;
    if (count == 0 || surface->Height() < list->height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The images are built here first, and the surface lock is released before the list lock is
    // taken. ImageList_Draw takes the list lock and then the surface lock, so holding both here in
    // the opposite order could deadlock.
    std::vector<ImageList::Image> added(static_cast<size_t>(count));
    {
        platform::gdi::SurfaceLock lock(*surface, mask ? *mask : *surface);
        for (int n = 0; n < count; ++n) {
            ImageList::Image& image = added[size_t(n)];
            image.pixels.resize(size_t(list->width) * size_t(list->height));
            // The new entries are zero, so a pixel that neither mask rule below touches stays
            // opaque.
            if (list->masked) image.transparent.resize(image.pixels.size());
            for (int y = 0; y < list->height; ++y) {
                for (int x = 0; x < list->width; ++x) {
                    const size_t i = size_t(y) * size_t(list->width) + size_t(x);
                    const int sx = n * list->width + x;
                    COLORREF color = surface->Get(sx, y);
                    // A list without masks keeps every pixel as it is.
                    if (list->masked && maskColor && color == (*maskColor & 0xFFFFFF)) {
                        image.transparent[i] = 1;
                        color = RGB(0, 0, 0);
                    } else if (list->masked && mask && sx < mask->Width() && y < mask->Height()) {
                        // Every mask colour except black makes the pixel transparent, not just
                        // white. Unlike the colour-key case, the pixel keeps its own colour.
                        image.transparent[i] = mask->Get(sx, y) != RGB(0, 0, 0);
                    }
                    image.pixels[i] = color;
                }
            }
        }
    }
    std::lock_guard guard(list->lock);
    // The index is read under the same lock as the append, so two threads adding at once get
    // separate ranges. Adding 4 images to a list of 3 returns 3, and they take indexes 3 to 6.
    const int first = int(list->images.size());
    for (auto& image : added) list->images.push_back(std::move(image));
    return first;
}

// Mixes `color` with `with`: `weight` quarters of `with`.
COLORREF Mix(COLORREF color, COLORREF with, int weight) {
    // Weight 1 turns 200 and 100 into (600 + 100) / 4 = 175, and weight 2 gives 150. The sums are
    // made in int, so they can't wrap at 255.
    auto channel = [&](BYTE a, BYTE b) { return BYTE((a * (4 - weight) + b * weight) / 4); };
    return RGB(channel(GetRValue(color), GetRValue(with)), channel(GetGValue(color), GetGValue(with)),
               channel(GetBValue(color), GetBValue(with)));
}

}  // namespace

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow) {
    // The product is taken in 64 bits so that it can't overflow before it is compared with the
    // pixel limit.
    if (!ValidSide(width) || !ValidSide(height) || initial < 0 || grow < 0 ||
        int64_t(width) * height > platform::gdi::kMaxSurfacePixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<ImageList>(width, height, (flags & ILC_MASK) != 0);
    // This only sets memory aside: a new list still counts 0 images, whatever `initial` is.
    list->images.reserve(size_t(initial));
    return reinterpret_cast<HIMAGELIST>(platform::gdi::InsertObject(std::move(list)));
}

BOOL ImageList_Destroy(HIMAGELIST handle) {
    auto list = platform::gdi::LookupImageList(handle);
    if (!list || list->fixed) return FALSE;
    // Removal takes the handle out of the table. A call that already looked the list up finishes
    // with its own reference.
    return platform::gdi::RemoveObject(reinterpret_cast<HGDIOBJ>(handle)) ? TRUE : FALSE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    // A null mask is allowed and leaves the images opaque, but a handle that isn't a bitmap fails
    // the call. This pointer owns the surface while AddImages uses the raw one.
    std::shared_ptr<platform::gdi::Surface> maskSurface = mask ? BitmapSurface(mask) : nullptr;
    if (mask && !maskSurface) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return AddImages(list, image, maskSurface.get(), nullptr);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor) {
    return AddImages(list, image, nullptr, &maskColor);
}

int ImageList_GetImageCount(HIMAGELIST handle) {
    auto list = platform::gdi::LookupImageList(handle);
    if (!list) return 0;
    std::lock_guard guard(list->lock);
    return int(list->images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* width, int* height) {
    auto list = platform::gdi::LookupImageList(handle);
    // No lock is needed, since width and height are const.
    if (!list || !width || !height) return FALSE;
    *width = list->width;
    *height = list->height;
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST handle, COLORREF color) {
    auto list = platform::gdi::LookupImageList(handle);
    if (!list || list->fixed) return CLR_NONE;
    std::lock_guard guard(list->lock);
    const COLORREF previous = list->bkColor;
    // CLR_NONE has all 32 bits set, so masking it like a colour would turn it into white.
    list->bkColor = color == CLR_NONE ? CLR_NONE : color & 0xFFFFFF;
    return previous;
}

BOOL ImageList_Draw(HIMAGELIST handle, int index, HDC destHandle, int x, int y, UINT style) {
    auto list = platform::gdi::LookupImageList(handle);
    auto dc = platform::gdi::LookupDc(destHandle);
    if (!list || !dc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Held until the drawing ends, because `image` refers into the vector, and an append by
    // AddImages may move its elements.
    std::lock_guard guard(list->lock);
    if (index < 0 || size_t(index) >= list->images.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ImageList::Image& image = list->images[size_t(index)];
    // A masked image shows the background colour through its mask unless drawn transparently
    // or the list has none (CLR_NONE).
    const bool seeThrough = (style & ILD_TRANSPARENT) || list->bkColor == CLR_NONE;
    // ILD_SELECTED wins when both flags are set: half highlight colour rather than a quarter.
    const int weight = (style & ILD_SELECTED) ? 2 : (style & ILD_FOCUS) ? 1 : 0;
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // PlotClipped expects its caller to hold this lock, and taking it once covers the whole image.
    platform::gdi::SurfaceLock lock(*dc->surface);
    for (int row = 0; row < list->height; ++row) {
        for (int col = 0; col < list->width; ++col) {
            const size_t i = size_t(row) * size_t(list->width) + size_t(col);
            // `masked` must be tested first, since `transparent` is empty in a list without masks.
            const bool clear = list->masked && image.transparent[i];
            COLORREF color = image.pixels[i];
            // Drawing the mask comes before the other cases, so transparency, background and
            // highlight have no effect on it. A list without masks draws solid black.
            if (style & ILD_MASK) {
                color = clear ? RGB(255, 255, 255) : RGB(0, 0, 0);
            } else if (clear) {
                if (seeThrough) continue;
                color = list->bkColor;
            } else if (weight) {
                color = Mix(color, highlight, weight);
            }
            platform::gdi::PlotClipped(*dc, x + col, y + row, color);
        }
    }
    return TRUE;
}
