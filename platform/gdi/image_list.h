// Image lists: images of one size with optional masks, behind HIMAGELIST handles.
#pragma once

#include <mutex>
#include <vector>

#include "platform/gdi/gdi_object.h"

namespace platform::gdi {

class ImageList final : public GdiObject {
  public:
    ImageList(int width, int height, bool masked) : width(width), height(height), masked(masked) {}
    // Image lists are not drawing objects: GetObjectType gives 0 for them, as on the platform.
    DWORD Type() const override { return 0; }

    const int width;
    const int height;
    const bool masked;
    bool fixed = false;  // the system list: neither added to nor destroyed

    struct Image {
        std::vector<COLORREF> pixels;      // rows top-down
        std::vector<uint8_t> transparent;  // per pixel, when the list is masked
    };
    mutable std::mutex lock;
    std::vector<Image> images;  // under lock
    COLORREF bkColor = CLR_NONE;
};

// The list behind a handle, the shell's system list included; null for none.
std::shared_ptr<ImageList> LookupImageList(HIMAGELIST list);
// The shell's system small-icon list (platform/shell.h), made on first use.
std::shared_ptr<ImageList> SystemImageList();

}  // namespace platform::gdi
