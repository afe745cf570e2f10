#include "platform/gdi/gdi_object.h"

#include <mutex>

#include "platform/kernel/handle_map.h"
#include "platform/user.h"

namespace platform::gdi {
namespace {

HandleMap<GdiObject>& Table() {
    static auto* table =
        new HandleMap<GdiObject>(0x10000);  // lives until exit, after every static destructor
    return *table;
}

// Largest system colour index + 1 that a brush value may stand for.
constexpr uintptr_t kSystemColorBrushLimit = COLOR_GRADIENTINACTIVECAPTION + 1;

}  // namespace

HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object) {
    return reinterpret_cast<HGDIOBJ>(Table().Insert(std::move(object)));
}

std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle) {
    return Table().Lookup(reinterpret_cast<uintptr_t>(handle));
}

bool RemoveObject(HGDIOBJ handle) {
    // Stock objects are never deleted.
    return Table().Remove(reinterpret_cast<uintptr_t>(handle),
                          [](const GdiObject& object) { return !object.stock; }) != nullptr;
}

std::shared_ptr<Brush> ResolveBrush(HBRUSH brush) {
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    if (value >= 1 && value <= kSystemColorBrushLimit) {
        return LookupObjectAs<Brush>(reinterpret_cast<HGDIOBJ>(GetSysColorBrush(int(value - 1))));
    }
    return LookupObjectAs<Brush>(reinterpret_cast<HGDIOBJ>(brush));
}

namespace {

// Guards which DC each bitmap is selected into.
std::mutex& SelectionLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

}  // namespace

bool ClaimBitmap(Bitmap& bitmap, HDC dc) {
    std::lock_guard guard(SelectionLock());
    if (bitmap.selectedInto && bitmap.selectedInto != dc && !bitmap.stock) return false;
    if (!bitmap.stock) bitmap.selectedInto = dc;
    return true;
}

void ReleaseBitmap(Bitmap& bitmap, HDC dc) {
    std::lock_guard guard(SelectionLock());
    if (bitmap.selectedInto == dc) bitmap.selectedInto = nullptr;
}

}  // namespace platform::gdi
