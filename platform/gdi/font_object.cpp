#include "platform/gdi/font_object.h"

#include <algorithm>

#include "platform/gdi/font_engine.h"
#include "platform/kernel.h"
#include "platform/user/screen.h"

namespace platform::gdi {
namespace {

// The handheld's system font: Tahoma at 9 points.
constexpr int kSystemFontPoints = 9;
constexpr int kPointsPerInch = 72;

LOGFONTW SystemLogFont() {
    LOGFONTW font{};
    font.lfWeight = FW_NORMAL;
    std::copy_n(u"Tahoma", 7, font.lfFaceName);
    return font;
}

}  // namespace

LOGFONTW Font::Logical() const {
    LOGFONTW font = logical_;
    if (systemFont_)
        font.lfHeight = -((kSystemFontPoints * user::ScreenDpi() + kPointsPerInch / 2) / kPointsPerInch);
    return font;
}

std::shared_ptr<FontInstance> Font::Realized() {
    // Read the screen before taking this font's lock, so the two are never held together.
    const int dpi = systemFont_ ? user::ScreenDpi() : 0;
    std::lock_guard guard(lock_);
    if (!realized_ || dpi != realizedDpi_) {
        realized_ = FontEngine::Instance().Realize(Logical());
        realizedDpi_ = dpi;
    }
    return realized_;
}

HGDIOBJ StockFont(int index) {
    if (index != SYSTEM_FONT && index != DEFAULT_GUI_FONT) return nullptr;
    static HGDIOBJ font = [] {
        auto object = std::make_shared<Font>(SystemLogFont(), true);
        object->stock = true;
        return InsertObject(std::move(object));
    }();
    return font;
}

std::shared_ptr<FontInstance> RealizeFont(HFONT font) {
    // No handle is 0, so a DC without a selected font goes straight to the system font.
    auto object = font ? LookupObjectAs<Font>(reinterpret_cast<HGDIOBJ>(font)) : nullptr;
    if (!object) object = LookupObjectAs<Font>(StockFont(SYSTEM_FONT));
    return object->Realized();
}

std::shared_ptr<FontInstance> DcFont(HDC dc) {
    auto context = LookupDc(dc);
    return RealizeFont(context ? context->font : nullptr);
}

}  // namespace platform::gdi

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW copy = *font;
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(platform::gdi::InsertObject(std::make_shared<platform::gdi::Font>(copy)));
}
