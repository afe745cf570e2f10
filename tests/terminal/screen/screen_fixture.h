// A text screen without a window, with helpers that read it back as text, attributes and
// cursor positions, and a check of its structural invariants.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "terminal/screen/screen_data_textterm.h"

class ScreenFixture : public ::testing::Test {
  protected:
    void SetUp() override { screen.SetTerminalSize(80, 24); }

    // The text of a terminal-area row ("" when the list does not reach it).
    std::u16string Row(int32_t row) const {
        IDvScreenLine* line = screen.LineAtRow(row);
        return line == nullptr ? std::u16string() : std::u16string(line->text, size_t(line->length));
    }
    IDvCellAttribute AttrAt(int32_t row, int32_t index) const {
        IDvScreenLine* line = screen.LineAtRow(row);
        const IDvCellAttribute* a = line == nullptr ? nullptr : line->AttributeOf(index);
        return a == nullptr ? IDvCellAttribute{} : *a;
    }
    // Writes ASCII text at the cursor with the current attribute.
    void Write(const std::string& text) { screen.WriteText(text.data(), int32_t(text.size())); }
    void WriteWide(const std::u16string& text) {
        screen.WriteCells(text.data(), int32_t(text.size()), screen.attr, false, true, true);
    }
    // Walks the whole list and checks every invariant the screen relies on.
    void ExpectConsistent() const { ExpectScreenConsistent(screen); }

  public:
    static void ExpectScreenConsistent(const IDvScreenData_TextTerm& s) {
        ASSERT_NE(s.firstLine, nullptr);
        EXPECT_EQ(s.firstLine->prev, nullptr);
        int32_t count = 0;
        int32_t cursorIndex = -1;
        int32_t viewIndex = -1;
        const IDvScreenLine* last = nullptr;
        for (const IDvScreenLine* line = s.firstLine; line != nullptr; line = line->next, ++count) {
            if (line->next != nullptr) {
                ASSERT_EQ(line->next->prev, line);
            }
            if (line == s.cursorLine) cursorIndex = count;
            if (line == s.viewTop) viewIndex = count;
            ASSERT_GE(line->length, 0);
            ASSERT_LE(line->length, line->capacity);
            for (int32_t i = 0; i < line->length; ++i) {
                uint8_t index = line->CellAttr()[i];
                ASSERT_TRUE(index == DEFAULT_ATTRIBUTE_INDEX || index < line->attrCount);
            }
            last = line;
        }
        EXPECT_EQ(count, s.lineCount);
        EXPECT_EQ(last, s.lastLine);
        EXPECT_EQ(cursorIndex, s.cursorLineIndex);
        EXPECT_EQ(viewIndex, s.viewTopIndex);
        EXPECT_GE(s.cursorRow, 0);
        EXPECT_LT(s.cursorRow, s.rows);
        EXPECT_GE(s.AreaTopIndex(), 0);
        EXPECT_GE(s.CursorColumn(), 0);
        EXPECT_LE(s.CursorColumn(), s.columns);
        EXPECT_GE(s.cursorIndex, 0);
        EXPECT_TRUE(s.halfCell == 0 || s.halfCell == 1);
        if (s.regionTop != -1 || s.regionBottom != -1) {
            EXPECT_LE(s.regionTop, s.regionBottom);
            EXPECT_GE(s.regionTop, -1);
            EXPECT_LT(s.regionBottom, s.rows);
        }
    }

  protected:
    IDvScreenData_TextTerm screen{nullptr};
};
