// IDvResourceBitmap: a loaded bitmap in its memory DC.
#include "common/kit/window_resource_bitmap.h"

#include "platform/resources.h"

IDvResourceBitmap::IDvResourceBitmap(UINT id) {
    dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    bitmap = LoadBitmapW(platform::ProgramModule(), MAKEINTRESOURCEW(id));
    if (!bitmap) {
        // The destructor goes by dc alone, so a failed load must also give up the DC and leave dc
        // null.
        DeleteDC(dc);
        dc = nullptr;
        return;
    }
    previous = SelectObject(dc, bitmap);
}

IDvResourceBitmap::~IDvResourceBitmap() {
    if (!dc) return;
    // The order matters: a bitmap still selected into a DC cannot be deleted.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
}
