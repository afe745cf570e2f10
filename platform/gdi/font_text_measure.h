// A realised font as the measure of DrawTextW's layout.
#pragma once

#include "platform/gdi/font_instance.h"
#include "platform/gdi/text_layout.h"

namespace platform::gdi {

// Forwards the layout's measurements to one font instance and keeps no results itself.
class FontTextMeasure : public TextMeasure {
  public:
    explicit FontTextMeasure(FontInstance& font) : font_(font) {}
    void Advances(const WCHAR* text, size_t count, int* out) const override {
        font_.Advances(text, count, out);
    }
    int LineHeight() const override { return font_.Metrics().tmHeight; }
    int AverageCharWidth() const override { return font_.Metrics().tmAveCharWidth; }

  private:
    // Held without ownership, so the caller must keep the instance alive for as long as this
    // object is used.
    FontInstance& font_;
};

}  // namespace platform::gdi
