/*
 * Maps logical fonts to DejaVu files and keeps realised fonts for reuse. ResolveFont turns a
 * LOGFONTW into a FontSpec, which is both the input for FontInstance::Create and the cache key, so
 * equal requests for Arial and Tahoma share one instance. Realize does lookup, library start and
 * font creation under one lock. EnumFontFamiliesW stands apart: it reports a fixed list of names
 * and opens no font.
 */
#include "platform/gdi/font_engine.h"

#include <string>

#include "platform/gdi.h"
#include "platform/gdi/freetype_library.h"

namespace platform::gdi {
namespace {

// Realised fonts kept while no logical font holds them; beyond this, unused ones are dropped.
constexpr size_t kMaxCachedFonts = 32;

enum class Family { Sans, Mono };

WCHAR FoldAscii(WCHAR c) {
    return c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c;
}

// Only `face` is folded, so `name` must be given in lower case.
bool FaceIs(const WCHAR* face, size_t length, std::u16string_view name) {
    if (length != name.size()) return false;
    for (size_t i = 0; i < length; ++i)
        if (FoldAscii(face[i]) != name[i]) return false;
    return true;
}

}  // namespace

FontSpec ResolveFont(const LOGFONTW& font) {
    // A name that fills the whole array has no terminator, so the scan stops at LF_FACESIZE.
    size_t length = 0;
    while (length < size_t(LF_FACESIZE) && font.lfFaceName[length] != 0) ++length;
    Family family = Family::Sans;
    // The low two bits hold the pitch, which counts only when no face is named: a fixed-pitch
    // request for Tahoma still gets the proportional face.
    if (FaceIs(font.lfFaceName, length, u"courier new") ||
        (length == 0 && (font.lfPitchAndFamily & 0x3) == FIXED_PITCH))
        family = Family::Mono;

    FontSpec spec;
    spec.bold = font.lfWeight >= FW_SEMIBOLD;
    spec.fixedPitch = family == Family::Mono;
    std::string file = family == Family::Mono ? "DejaVuSansMono" : "DejaVuSans";
    if (spec.bold) file += "-Bold";
    spec.path = std::string(kDejaVuFolder) + "/" + file + ".ttf";
    spec.height = font.lfHeight;
    spec.width = font.lfWidth;
    spec.italic = font.lfItalic != 0;
    spec.underline = font.lfUnderline != 0;
    spec.strikeOut = font.lfStrikeOut != 0;
    return spec;
}

FontEngine& FontEngine::Instance() {
    // Never destroyed: fonts may still be in use by other static objects at exit.
    static FontEngine* engine = new FontEngine();
    return *engine;
}

std::shared_ptr<FontInstance> FontEngine::Realize(const FontSpec& spec) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = fonts_.find(spec);
    if (found != fonts_.end()) return found->second;
    // A failed start is remembered and not tried again; Create then gets a null library and
    // returns null.
    if (!library_ && !libraryFailed_) {
        library_ = FreeTypeLibrary::Create();
        libraryFailed_ = !library_;
    }
    std::shared_ptr<FontInstance> instance = FontInstance::Create(library_, spec);
    if (!instance) return nullptr;
    // A use count of 1 means that only the cache holds the font. Fonts in use stay, so the map can
    // grow past the limit.
    if (fonts_.size() >= kMaxCachedFonts)
        std::erase_if(fonts_, [](const auto& entry) { return entry.second.use_count() == 1; });
    fonts_.emplace(spec, instance);
    return instance;
}

}  // namespace platform::gdi

int EnumFontFamiliesW(HDC, LPCWSTR family, FONTENUMPROCW proc, LPARAM data) {
    struct Face {
        const char16_t* name;
        const char16_t* folded;  // as FaceIs compares
        BYTE pitch;
    };
    static constexpr Face kFaces[] = {{u"Arial", u"arial", VARIABLE_PITCH},
                                      {u"Courier New", u"courier new", FIXED_PITCH},
                                      {u"Nina", u"nina", VARIABLE_PITCH},
                                      {u"Tahoma", u"tahoma", VARIABLE_PITCH}};
    if (!proc) return 0;
    int result = 1;
    for (const Face& face : kFaces) {
        std::u16string_view name(face.name);
        if (family && !platform::gdi::FaceIs(family, std::char_traits<char16_t>::length(family), face.folded))
            continue;
        // Zeroing the structure also ends the name, since the copy below brings no terminator.
        LOGFONTW font{};
        std::copy(name.begin(), name.end(), font.lfFaceName);
        font.lfPitchAndFamily = face.pitch;
        font.lfWeight = FW_NORMAL;
        result = proc(&font, nullptr, TRUETYPE_FONTTYPE, data);
        // The callback stops the listing by returning 0. If no face matches `family` it is never
        // called and the result stays 1.
        if (result == 0) break;
    }
    return result;
}
