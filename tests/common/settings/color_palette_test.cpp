// The colour palette over a colour row and the colour editor behind "more...": where the
// selection starts and how keys and the pen move it, what each cell's tap ends with, the
// editor's fields holding 0 to 255, and the chosen colour as the page stores it.
#include "common/settings/color_palette.h"
#include "common/settings/color_dialog.h"
#include "platform/controls.h"
#include "tests/common/settings/settings_test_support.h"

namespace {

using namespace settings_test;
using platform::testing::RunUntilIdle;

class ColorPaletteTest : public SettingsDeviceTest {
  protected:
    template <typename Popup>
    static Popup* Self(HWND window) {
        return static_cast<Popup*>(reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(window, DWL_USER)));
    }
    // Runs the palette over a row of the owner for `color`, with `drive` once it is shown; the
    // palette's end code.
    int RunPalette(COLORREF color, IDvColorPalette& palette, std::function<void(IDvColorPalette*)> drive,
                   RECT row = RECT{20, 100, 220, 130}) {
        device_.Script().AnswerDialog(IDCANCEL, [drive = std::move(drive)](HWND window) {
            ASSERT_TRUE(RunUntilIdle());
            drive(Self<IDvColorPalette>(window));
        });
        return palette.Run(owner_, row, color);
    }
    // The screen point at the middle of a palette cell.
    static POINT CellPoint(IDvColorPalette* palette, IDvPaletteCell cell) {
        RECT r{};
        palette->GetCellRect(cell, &r);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(palette->window, &p);
        return p;
    }
    // Replaces the text of an editor field by typing.
    static void TypeInto(HWND dialog, int id, const std::u16string& text) {
        HWND edit = GetDlgItem(dialog, id);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        Type(text);
    }
};

TEST_F(ColorPaletteTest, TheSelectionStartsOnTheColoursCellOrOnMore) {
    struct Case {
        COLORREF color;
        int column, row;
    };
    const Case cases[] = {
        {RGB(0x33, 0x66, 0xFF), 5, 3}, {RGB(0x12, 0x34, 0x56), 4, 0}, {RGB(0, 0, 0), 0, 1},
        {RGB(0xFF, 0xFF, 0xFF), 7, 5}, {RGB(0x80, 0, 0), 0, 2},  // "800000" read as red, green, blue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color);
        IDvColorPalette palette;
        EXPECT_EQ(RunPalette(c.color, palette,
                             [&](IDvColorPalette* self) {
                                 EXPECT_EQ(self->selection.column, c.column);
                                 EXPECT_EQ(self->selection.row, c.row);
                             }),
                  IDCANCEL);
        EXPECT_EQ(palette.newColor, c.color);
    }
}

TEST_F(ColorPaletteTest, KeysMoveTheSelectionAroundTheEdges) {
    struct Case {
        IDvPaletteCell from;
        int key;
        IDvPaletteCell to;
    };
    const Case cases[] = {
        {{7, 2}, VK_RIGHT, {0, 2}}, {{0, 2}, VK_LEFT, {7, 2}},  {{3, 5}, VK_DOWN, {2, 0}},
        {{3, 1}, VK_UP, {2, 0}},    {{4, 0}, VK_UP, {4, 5}},    {{4, 0}, VK_DOWN, {4, 1}},
        {{4, 0}, VK_LEFT, {2, 0}},  {{2, 0}, VK_LEFT, {0, 0}},  {{0, 0}, VK_LEFT, {4, 0}},
        {{0, 0}, VK_RIGHT, {2, 0}}, {{2, 0}, VK_RIGHT, {4, 0}}, {{4, 0}, VK_RIGHT, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.column << "," << c.from.row << " key " << c.key);
        IDvColorPalette palette;
        RunPalette(RGB(1, 2, 3), palette, [&](IDvColorPalette* self) {
            self->MoveSelection(c.from.column, c.from.row);
            Key(c.key);
            EXPECT_EQ(self->selection.column, c.to.column);
            EXPECT_EQ(self->selection.row, c.to.row);
            // A colour cell makes its colour the new one; the old-colour cell brings the old back.
            if (c.to.row >= 1) {
                EXPECT_EQ(self->newColor, PaletteColor((c.to.row - 1) * 8 + c.to.column));
            }
            if (c.to.row == 0 && c.to.column == 0) {
                EXPECT_EQ(self->newColor, RGB(1, 2, 3));
            }
        });
    }
    // Enter takes the new colour; Esc keeps the old one.
    IDvColorPalette chosen;
    EXPECT_EQ(RunPalette(RGB(1, 2, 3), chosen,
                         [](IDvColorPalette* self) {
                             self->MoveSelection(2, 4);
                             Key(VK_RETURN);
                         }),
              IDOK);
    EXPECT_EQ(chosen.newColor, RGB(0xFF, 0xFF, 0));
    IDvColorPalette dropped;
    EXPECT_EQ(RunPalette(RGB(1, 2, 3), dropped, [](IDvColorPalette*) { Key(VK_ESCAPE); }), IDCANCEL);
}

TEST_F(ColorPaletteTest, ATapEndsOnTheCellUnderThePen) {
    struct Case {
        IDvPaletteCell cell;
        int result;
        COLORREF color;
    };
    const COLORREF old = RGB(0x99, 0x33, 0);
    const Case cases[] = {
        {{0, 0}, IDCANCEL, old},             // the old colour cancels
        {{3, 0}, IDOK, old},                 // the new colour, unchanged
        {{6, 3}, IDOK, RGB(0x80, 0, 0x80)},  // a colour is taken at once
        {{7, 5}, IDOK, RGB(0xFF, 0xFF, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.column << "," << c.cell.row);
        IDvColorPalette palette;
        EXPECT_EQ(RunPalette(old, palette, [&](IDvColorPalette* self) { TapAt(CellPoint(self, c.cell)); }),
                  c.result);
        EXPECT_EQ(palette.newColor, c.color);
    }
    // The pen dragged over the colours selects what it is over; lifted outside, nothing happens.
    IDvColorPalette dragged;
    RunPalette(old, dragged, [&](IDvColorPalette* self) {
        const POINT a = CellPoint(self, {1, 1}), b = CellPoint(self, {1, 4});
        platform::testing::PenDown(a.x, a.y);
        platform::testing::PenMove(b.x, b.y);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(self->selection.row, 4);
        platform::testing::PenUp(a.x, 300);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_TRUE(IsWindowVisible(self->window));
        EXPECT_EQ(self->newColor, RGB(0xFF, 0xCC, 0));
    });
    EXPECT_EQ(dragged.HitTest(-1, 5), 0);
    EXPECT_EQ(dragged.HitTest(dragged.popupWidth, 5), 0);
}

TEST_F(ColorPaletteTest, APopupNearTheBottomStaysAboveTheBar) {
    IDvColorPalette palette;
    const int bottom = GetSystemMetrics(SM_CYSCREEN);
    RunPalette(
        RGB(0, 0, 0), palette,
        [](IDvColorPalette* self) {
            RECT own{}, bar{};
            GetWindowRect(self->window, &own);
            GetWindowRect(self->menuBar, &bar);
            EXPECT_LE(own.bottom, bar.bottom);
            EXPECT_GE(own.top, 0);
        },
        RECT{20, bottom - 20, 220, bottom});
}

TEST_F(ColorPaletteTest, MoreOpensTheEditorAndThePageStoresItsColour) {
    IDvXmlDocument document;
    IDvXmlNode* element = document.FindPath(u"Page", TRUE);
    element->SetAttribute(u"Background", u"#123456");
    TestPage page(element);
    WhenShown([&](HWND dialog) {
        TestPage* self = Page(dialog);
        // The colour is none of the 40: "more..." is selected and Enter opens the editor.
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND palette) {
            ASSERT_TRUE(RunUntilIdle());
            EXPECT_EQ(Self<IDvColorPalette>(palette)->selection.column, kPaletteMoreCommand);
            device_.Script().AnswerDialog(IDCANCEL, [&](HWND editor) {
                ASSERT_TRUE(RunUntilIdle());
                IDvColorDialog* colors = Self<IDvColorDialog>(editor);
                EXPECT_EQ(platform::testing::TestDevice::ItemText(editor, kColorRedId), u"18");
                // Past the top shows the top; a letter shows 0.
                TypeInto(editor, kColorRedId, u"300");
                EXPECT_EQ(platform::testing::TestDevice::ItemText(editor, kColorRedId), u"255");
                SetDlgItemTextW(editor, kColorGreenId, u"x");  // pasted: the field takes no typed letter
                EXPECT_EQ(platform::testing::TestDevice::ItemText(editor, kColorGreenId), u"0");
                // The arrows step the blue field.
                SetFocus(GetDlgItem(editor, kColorBlueId));
                Key(VK_UP);
                EXPECT_EQ(platform::testing::TestDevice::ItemText(editor, kColorBlueId), u"87");
                EXPECT_EQ(colors->color, RGB(255, 0, 0x57));
                // A tap on the preview is OK.
                POINT preview{(colors->preview.left + colors->preview.right) / 2, colors->preview.top + 2};
                ClientToScreen(editor, &preview);
                TapAt(preview);
            });
            Key(VK_RETURN);
        });
        self->grid.ChangeSelection(self->Item(kBackground));
        Key(VK_RETURN);
        EXPECT_EQ(self->Item(kBackground)->value.color, RGB(255, 0, 0x57));
        EXPECT_EQ(self->notices.back(), std::make_pair(WPARAM(GRIDN_CHANGED), int32_t(kBackground)));
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    ASSERT_EQ(page.Run(owner_), IDOK);
    page.SaveFields(element);
    EXPECT_EQ(std::u16string(element->FindAttribute(u"Background", FALSE)->value), u"#ff0057");
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

TEST_F(ColorPaletteTest, CancelInTheEditorKeepsThePaletteOpen) {
    IDvColorPalette palette;
    EXPECT_EQ(RunPalette(RGB(0x12, 0x34, 0x56), palette,
                         [&](IDvColorPalette* self) {
                             device_.Script().AnswerDialog(IDCANCEL, [](HWND editor) {
                                 ASSERT_TRUE(RunUntilIdle());
                                 TypeInto(editor, kColorRedId, u"7");
                                 Key(VK_ESCAPE);
                             });
                             Key(VK_RETURN);
                             EXPECT_TRUE(IsWindowVisible(self->window));
                             EXPECT_EQ(self->newColor, RGB(0x12, 0x34, 0x56));
                         }),
              IDCANCEL);
}

}  // namespace
