// Icons from icon resources. An icon resource holds one PNG. As on the platform, an icon
// loaded from a module is shared: the first LoadIconW decodes it, every later call for the
// same resource gives the same handle, and it lives as long as the program (DestroyIcon leaves
// it, so a window class can keep it without an owner).
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/resources.h"

namespace platform {
namespace {

constexpr DWORD kErrorInvalidIconHandle = 1402;  // ERROR_INVALID_CURSOR_HANDLE
// Icon handles count up from here, clear of the integer resource names.
constexpr uintptr_t kFirstIconHandle = 0x1C0000;

struct IconTable {
    std::mutex lock;
    std::unordered_map<HRSRC, HICON> byResource;
    std::unordered_map<HICON, std::unique_ptr<const Image>> images;
    uintptr_t nextHandle = kFirstIconHandle;
};

IconTable& Icons() {
    static auto* table = new IconTable;  // lives until exit, as the icons do
    return *table;
}

}  // namespace

bool GetIconImage(HICON icon, Image& out) {
    IconTable& table = Icons();
    std::lock_guard guard(table.lock);
    auto found = table.images.find(icon);
    if (found == table.images.end()) {
        out = Image{};
        SetLastError(kErrorInvalidIconHandle);
        return false;
    }
    out = *found->second;
    return true;
}

}  // namespace platform

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    HRSRC resource = FindResourceW(instance, name, RT_GROUP_ICON);
    if (resource == nullptr) {
        // A module without any icon is missing this one as well.
        if (GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    platform::IconTable& table = platform::Icons();
    std::lock_guard guard(table.lock);
    if (auto loaded = table.byResource.find(resource); loaded != table.byResource.end())
        return loaded->second;

    auto image = std::make_unique<platform::Image>();
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, resource)));
    if (data == nullptr || !platform::DecodeResourceImage(data, SizeofResource(instance, resource), *image)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    HICON icon = reinterpret_cast<HICON>(table.nextHandle++);
    table.images.emplace(icon, std::move(image));
    table.byResource.emplace(resource, icon);
    return icon;
}

BOOL DestroyIcon(HICON icon) {
    platform::IconTable& table = platform::Icons();
    std::lock_guard guard(table.lock);
    if (table.images.count(icon) == 0) {
        SetLastError(platform::kErrorInvalidIconHandle);
        return FALSE;
    }
    return TRUE;  // a shared icon stays loaded
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    platform::Image image;
    if (!platform::GetIconImage(icon, image)) return FALSE;
    // The icons drawn here are opaque or clear pixel by pixel; half alpha counts as opaque.
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            const uint32_t pixel = image.pixels[size_t(row) * size_t(image.width) + size_t(column)];
            if ((pixel >> 24) < 0x80) continue;
            SetPixel(dc, x + column, y + row, RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
        }
    return TRUE;
}
