// What the input dialog looks like: the question header, a prompt and the entry.
#include "common/kit/input_dialog.h"
#include "tests/common/kit/window_test_support.h"

namespace {

class InputDialogPictureTest : public KitDeviceTest {};

TEST_F(InputDialogPictureTest, PromptAndEntry) {
    WhenShown([&](HWND) { ExpectScreenMatches("input_box"); });
    IDvInputDialog input;
    input.Run(owner_, u"Enter the user name for\nhost.example.org:", u"pelican", u"Log in", false);
}

}  // namespace
