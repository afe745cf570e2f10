// The drawing objects behind HGDIOBJ handles, and their handle table.
#pragma once

#include <memory>

#include "platform/gdi.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {

class GdiObject {
  public:
    virtual ~GdiObject() = default;
    virtual DWORD Type() const = 0;
    bool stock = false;  // never deleted
};

class Brush : public GdiObject {
  public:
    Brush(UINT style, COLORREF color) : style(style), color(color) {}
    DWORD Type() const override { return OBJ_BRUSH; }
    UINT style;
    COLORREF color;
};

class Pen : public GdiObject {
  public:
    Pen(int style, int width, COLORREF color) : style(style), width(width), color(color) {}
    DWORD Type() const override { return OBJ_PEN; }
    int style;
    int width;
    COLORREF color;
};

class Bitmap : public GdiObject {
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

template <class T>
std::shared_ptr<T> LookupObjectAs(HGDIOBJ handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

// The brush for a handle, a system colour index + 1 included; null for none.
std::shared_ptr<Brush> ResolveBrush(HBRUSH brush);

// Marks which DC holds a bitmap; false when another DC already holds it.
bool ClaimBitmap(Bitmap& bitmap, HDC dc);
void ReleaseBitmap(Bitmap& bitmap, HDC dc);

}  // namespace platform::gdi
