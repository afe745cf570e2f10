// The drawing objects behind HGDIOBJ handles, and their handle table.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>

#include "platform/gdi.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {

class GdiObject {
  public:
    virtual ~GdiObject() = default;
    virtual DWORD Type() const = 0;
    bool stock = false;  // never deleted
};

class Brush final : public GdiObject {
  public:
    Brush(UINT style, COLORREF color) : style(style), color(color) {}
    DWORD Type() const override { return OBJ_BRUSH; }
    UINT style;
    COLORREF color;
};

class Pen final : public GdiObject {
  public:
    Pen(int style, int width, COLORREF color) : style(style), width(width), color(color) {}
    DWORD Type() const override { return OBJ_PEN; }
    int style;
    int width;
    COLORREF color;
};

class Bitmap final : public GdiObject {
  public:
    explicit Bitmap(std::shared_ptr<Surface> surface, bool dibSection = false)
        : surface(std::move(surface)), dibSection(dibSection) {}
    DWORD Type() const override { return OBJ_BITMAP; }
    std::shared_ptr<Surface> surface;
    bool dibSection;
    HDC selectedInto = nullptr;  // a bitmap is selected into at most one memory DC (table lock)
};

HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle);
// Removes a handle; false for stock objects and unknown handles.
bool RemoveObject(HGDIOBJ handle);

// The object when it is a T. Every object class is final, so comparing the dynamic type is
// the whole test and costs less than a cast through the hierarchy.
template <class T>
std::shared_ptr<T> LookupObjectAs(HGDIOBJ handle) {
    static_assert(std::is_final_v<T>);
    std::shared_ptr<GdiObject> object = LookupObject(handle);
    if (!object) return nullptr;
    const GdiObject& found = *object;
    if (typeid(found) != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}

// The brush for a handle, a system colour index + 1 included; null for none.
std::shared_ptr<Brush> ResolveBrush(HBRUSH brush);

// Marks which DC holds a bitmap; false when another DC already holds it.
bool ClaimBitmap(Bitmap& bitmap, HDC dc);
void ReleaseBitmap(Bitmap& bitmap, HDC dc);

}  // namespace platform::gdi
