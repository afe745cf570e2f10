// HFONT objects: a logical font and the realised font it resolves to.
#pragma once

#include <memory>
#include <mutex>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font_instance.h"

namespace platform::gdi {

class Font final : public GdiObject {
  public:
    explicit Font(const LOGFONTW& logical, bool systemFont = false)
        : logical_(logical), systemFont_(systemFont) {}
    DWORD Type() const override { return OBJ_FONT; }
    // The logical font as the caller gave it (the system font at the screen's resolution).
    LOGFONTW Logical() const;
    // Null when the face cannot be loaded.
    std::shared_ptr<FontInstance> Realized();

  private:
    LOGFONTW logical_;
    bool systemFont_;  // sized for the screen's dpi at each realisation: tests change the screen
    std::mutex lock_;
    int realizedDpi_ = 0;
    std::shared_ptr<FontInstance> realized_;
};

// The stock font for a GetStockObject index, or null when the index is not a font.
HGDIOBJ StockFont(int index);
// The realised font of a handle; the system font for null or a handle that is not a font.
std::shared_ptr<FontInstance> RealizeFont(HFONT font);
// The font selected into a DC (the system font when none is).
std::shared_ptr<FontInstance> DcFont(HDC dc);

}  // namespace platform::gdi
