// Strip bitmaps and image lists from the program's icon sets.
#include "common/kit/icon_strip.h"

#include <iterator>

#include "platform/user.h"

namespace {

// Small icons of 22 pixels are drawn from the 20-pixel set at its own size.
constexpr int kOddSmallIcon = 22;
constexpr int kOddSmallIconCell = 20;

}  // namespace

SIZE SmallIconCellSize() {
    SIZE size{GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
    // Both sides must be 22 pixels; a 22 x 20 size is returned unchanged.
    if (size.cx == kOddSmallIcon && size.cy == kOddSmallIcon)
        size = SIZE{kOddSmallIconCell, kOddSmallIconCell};
    return size;
}

HBITMAP BuildIconStripBitmap(IDvIconStrip& strip, const IDvIconSource* sources, int sourceCount,
                             int iconCount, const IDvIconPick* picks, int count) {
    const SIZE cell = SmallIconCellSize();
    // Create and LoadSource both read the target size, so it is set first. The key colour has to
    // be in the record already, since Create fills the strip with it.
    strip.targetCellWidth = cell.cx;
    strip.targetCellHeight = cell.cy;
    if (!picks || !strip.Create(count)) return nullptr;
    // A failed Create has freed the record itself; after a failed LoadSource that is left to this
    // function.
    if (!strip.LoadSource(sources, sourceCount)) {
        strip.Free();
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        // A skipped pick leaves its cell filled with the key colour, which BuildIconImageList then
        // masks out as transparent.
        if (picks[i].sourceIndex < iconCount) strip.CopyIcon(picks[i].targetCell, picks[i].sourceIndex);
    }
    // The strip must be out of its DC before the caller gets it, as a bitmap can be selected into
    // only one DC at a time.
    strip.ReleaseDCs();
    HBITMAP bitmap = strip.stripBitmap;
    // Cleared so that Free does not delete the bitmap being returned.
    strip.stripBitmap = nullptr;
    // The record keeps what describes the strip handed out.
    const COLORREF key = strip.keyColour;
    strip.Free();
    strip.keyColour = key;
    strip.targetCellWidth = cell.cx;
    strip.targetCellHeight = cell.cy;
    return bitmap;
}

HBITMAP BuildIconBitmap(IDvIconStrip& strip, const IDvIconPick* picks, int count) {
    return BuildIconStripBitmap(strip, kProgramIconSources, int(std::size(kProgramIconSources)),
                                kProgramIconCount, picks, count);
}

HIMAGELIST BuildIconImageList(IDvIconStrip& strip, const IDvIconPick* picks, int count) {
    HBITMAP bitmap = BuildIconBitmap(strip, picks, count);
    if (!bitmap) return nullptr;
    HIMAGELIST list =
        ImageList_Create(strip.targetCellWidth, strip.targetCellHeight, ILC_COLOR24 | ILC_MASK, 0, 1);
    if (list && ImageList_AddMasked(list, bitmap, strip.keyColour) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    // The image list holds its own copy of the pixels, so the strip goes on success and failure
    // alike.
    DeleteObject(bitmap);
    return list;
}
