#include "platform/gdi/gdi_object.h"

#include <mutex>
#include <unordered_map>

#include "platform/user.h"

namespace platform::gdi {
namespace {

struct ObjectTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    uintptr_t next = 0x10000;
};

ObjectTable& Table() {
    static auto* table = new ObjectTable;  // lives until exit, after every static destructor
    return *table;
}

// Largest system colour index + 1 that a brush value may stand for.
constexpr uintptr_t kSystemColorBrushLimit = COLOR_GRADIENTINACTIVECAPTION + 1;

}  // namespace

HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object) {
    ObjectTable& table = Table();
    std::lock_guard guard(table.lock);
    uintptr_t value = table.next;
    while (table.objects.count(value)) value += 4;
    table.next = value + 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle) {
    ObjectTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return found == table.objects.end() ? nullptr : found->second;
}

bool RemoveObject(HGDIOBJ handle) {
    std::shared_ptr<GdiObject> object;  // released after the table lock
    ObjectTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.objects.end() || found->second->stock) return false;
    object = std::move(found->second);
    table.objects.erase(found);
    return true;
}

std::shared_ptr<Brush> ResolveBrush(HBRUSH brush) {
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    if (value >= 1 && value <= kSystemColorBrushLimit) {
        return LookupObjectAs<Brush>(reinterpret_cast<HGDIOBJ>(GetSysColorBrush(int(value - 1))));
    }
    return LookupObjectAs<Brush>(reinterpret_cast<HGDIOBJ>(brush));
}

bool ClaimBitmap(Bitmap& bitmap, HDC dc) {
    std::lock_guard guard(Table().lock);
    if (bitmap.selectedInto && bitmap.selectedInto != dc && !bitmap.stock) return false;
    if (!bitmap.stock) bitmap.selectedInto = dc;
    return true;
}

void ReleaseBitmap(Bitmap& bitmap, HDC dc) {
    std::lock_guard guard(Table().lock);
    if (bitmap.selectedInto == dc) bitmap.selectedInto = nullptr;
}

}  // namespace platform::gdi
