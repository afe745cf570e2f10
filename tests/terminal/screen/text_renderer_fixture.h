// A renderer on a test device, with lines built from (text, attribute) pieces and a look at the
// pixels it drew into its row.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/gdi.h"
#include "platform/testing/device.h"
#include "terminal/screen/screen_line.h"
#include "terminal/screen/text_renderer.h"

struct LinePiece {
    std::u16string text;
    IDvCellAttribute attribute{};
};

inline IDvCellAttribute Colored(uint8_t foreground, uint8_t attributes = 0) {
    IDvCellAttribute a;
    a.colorFlags = COLOR_FG_SET;
    a.foreground = foreground;
    a.attributes = attributes;
    return a;
}

inline IDvCellAttribute WithAttributes(uint8_t attributes, uint8_t charset = 0) {
    IDvCellAttribute a;
    a.attributes = attributes;
    a.charset = charset;
    return a;
}

constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kPaper = RGB(255, 255, 255);

class TextRendererTest : public ::testing::Test {
  protected:
    TextRendererTest() : device_([](const std::string& message) { ADD_FAILURE() << message; }) {
        background_.color = kPaper;
        renderer_.SetBackground(&background_);
        renderer_.SetTabStops(&tabs_);
        renderer_.AddGlyphSet(kDecGraphicsGlyphSet);
        renderer_.settings.textColor = kInk;
    }
    ~TextRendererTest() override {
        for (IDvScreenLine* line : lines_) IDvScreenLine::Free(line);
    }

    // Sets up a built-in font (index) or a device font (face, points) and a row for it.
    void UseBuiltIn(int32_t index) {
        renderer_.settings.fontKind = FONT_KIND_BUILTIN;
        renderer_.settings.builtInFont = index;
        Ready(renderer_.SetUpFont());
    }
    void UseDevice(const char16_t* face, int32_t points) {
        renderer_.settings.fontKind = FONT_KIND_DEVICE;
        renderer_.settings.fontFace.Reset(face);
        renderer_.settings.fontSize = points;
        Ready(renderer_.SetUpFont());
    }

    IDvScreenLine* Line(std::initializer_list<LinePiece> pieces) {
        IDvScreenLine* line = IDvScreenLine::Create(nullptr);
        lines_.push_back(line);
        int32_t at = 0;
        for (const LinePiece& piece : pieces) {
            const uint8_t index = piece.attribute.IsDefault() ? DEFAULT_ATTRIBUTE_INDEX
                                                              : line->LookupAttribute(piece.attribute);
            EXPECT_TRUE(
                line->Write(at, piece.text.data(), int32_t(piece.text.size()), index, nullptr, false));
            at += int32_t(piece.text.size());
        }
        return line;
    }

    // Draws the whole line into the row; returns its width.
    int32_t Draw(IDvScreenLine* line, bool* blink = nullptr) {
        return renderer_.RenderLine(line, -1, nullptr, blink, true);
    }
    COLORREF Pixel(int x, int y) { return GetPixel(renderer_.RowDc(), x, y); }
    // The pixels of one cell as a string: '#' for ink (not the given background), '.' for it.
    std::string CellPicture(int32_t cellX, COLORREF back) {
        std::string picture;
        for (int y = 0; y < renderer_.settings.cellHeight; ++y) {
            for (int x = 0; x < renderer_.settings.cellWidth; ++x)
                picture += Pixel(cellX * renderer_.settings.cellWidth + x, y) == back ? '.' : '#';
            picture += '\n';
        }
        return picture;
    }

    platform::testing::TestDevice device_;
    IDvBackgroundRecord background_;
    IDvTabStops tabs_;
    IDvTextRenderer renderer_;

  private:
    void Ready(int32_t characterWidth) {
        ASSERT_GT(characterWidth, 0);
        ASSERT_TRUE(renderer_.PrepareRow(240, renderer_.settings.cellHeight));
    }
    std::vector<IDvScreenLine*> lines_;
};
