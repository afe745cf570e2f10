// String-table texts by id and the error message box built from them.
#include <string>
#include <vector>

#include "common/kit/window_error_message.h"
#include "common/strings.h"
#include "platform/resources.h"
#include "tests/common/kit/window_test_support.h"

namespace {

constexpr UINT kLongText = 2305;  // 114 units
constexpr UINT kMissing = 9999;

class WindowStringsTest : public KitDeviceTest {};

TEST_F(WindowStringsTest, ResourceTextsGrowTheBufferInSteps) {
    WCHAR* expected = nullptr;
    const int length =
        LoadStringW(platform::ProgramModule(), kLongText, reinterpret_cast<LPWSTR>(&expected), 0);
    ASSERT_EQ(length, 114);

    IDvWideString fresh;
    EXPECT_EQ(std::u16string(fresh.LoadResourceText(kLongText, false)), std::u16string(expected, 114));
    EXPECT_EQ(fresh.capacity, 128);  // a string without a buffer starts at 128

    // A small buffer grows by exactly 128 units until the text is read whole.
    struct GrowCase {
        int32_t start;
        bool compact;
        int32_t capacity;
    };
    // A text that fills the buffer to capacity - 1 may have been cut: it is read again.
    for (const GrowCase& c : {GrowCase{10, false, 138}, GrowCase{10, true, 114}, GrowCase{116, false, 116},
                              GrowCase{115, false, 243}}) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.compact);
        IDvWideString text(u"old");
        ASSERT_TRUE(text.Grow(c.start));
        EXPECT_EQ(std::u16string(text.LoadResourceText(kLongText, c.compact)), std::u16string(expected, 114));
        EXPECT_EQ(text.length, 114);
        EXPECT_EQ(text.capacity, c.capacity);
    }

    IDvWideString missing(u"stale");
    LPCWSTR empty = missing.LoadResourceText(kMissing, true);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(missing.length, 0);
}

TEST_F(WindowStringsTest, ErrorMessagesAddTheDetailWhereTheirTextTakesIt) {
    struct ErrorCase {
        UINT id;
        const char16_t* detail;
        const char16_t* shown;
    };
    const ErrorCase cases[] = {
        {2322, u"x.inx", u"Failed to read from file.\n(x.inx) "},
        {2322, u"", u"Failed to read from file."},
        {2322, nullptr, u"Failed to read from file."},
        {2341, u"id_rsa.pub", u"Paired public key file not found.\n(id_rsa.pub) "},
        {2321, u"a.txt", u"Failed to read from file 'a.txt'!"},
        {2312, u"ignored", u"File not found."},
    };
    for (const ErrorCase& c : cases) {
        std::u16string caption;
        device_.Script().AnswerMessageBox(IDOK, [&](HWND box) {
            caption.resize(64);
            caption.resize(size_t(GetWindowTextW(box, caption.data(), 64)));
        });
        ShowErrorMessage(owner_, c.id, c.detail);
        ASSERT_FALSE(device_.Script().Asked().empty());
        EXPECT_EQ(device_.Script().Asked().back(), c.shown) << c.id;
        EXPECT_EQ(caption, u"Pelicanterm/Mobile");
    }
    // An id without a text shows nothing: no box asks for an answer.
    const size_t asked = device_.Script().Asked().size();
    ShowErrorMessage(owner_, kMissing, u"x");
    EXPECT_EQ(device_.Script().Asked().size(), asked);
}

}  // namespace
