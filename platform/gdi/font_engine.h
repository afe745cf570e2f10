// Fonts of the device: logical fonts resolved to the DejaVu faces and realised with FreeType.
//
// "Tahoma", "Arial" and "Nina" are DejaVu Sans, "Courier New" is DejaVu Sans Mono, any other
// face DejaVu Sans (a nameless fixed-pitch request DejaVu Sans Mono); weights from
// FW_SEMIBOLD up take the faces' bold files. Text is drawn without anti-aliasing.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/gdi/font_instance.h"

namespace platform::gdi {

// Where Debian's fonts-dejavu-core installs its files.
inline constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

// The font file and settings a logical font resolves to (no FreeType work).
FontSpec ResolveFont(const LOGFONTW& font);

class FontEngine {
  public:
    // The process's engine, made on first use.
    static FontEngine& Instance();

    // The realised font for a logical font, shared with every equal request. Null when the
    // face's file is missing or unreadable (reported once on stderr) or FreeType fails.
    std::shared_ptr<FontInstance> Realize(const LOGFONTW& font) { return Realize(ResolveFont(font)); }
    std::shared_ptr<FontInstance> Realize(const FontSpec& spec);

  private:
    FontEngine() = default;
    std::mutex lock_;
    std::shared_ptr<FreeTypeLibrary> library_;
    bool libraryFailed_ = false;
    std::map<FontSpec, std::shared_ptr<FontInstance>> fonts_;
};

}  // namespace platform::gdi
