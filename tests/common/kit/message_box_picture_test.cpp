// What the message box looks like: a stop box with a caption and two lines of text.
#include "common/kit/message_box.h"
#include "tests/common/kit/window_test_support.h"

namespace {

class MessageBoxPictureTest : public KitDeviceTest {};

TEST_F(MessageBoxPictureTest, StopBoxWithCaptionAndText) {
    WhenShown([&](HWND) { ExpectScreenMatches("message_box_stop"); });
    IDvMessageBox box;
    box.Show(owner_, u"Failed to read from file.\n(notes.txt) ", u"Pelicanterm/Mobile",
             MB_OKCANCEL | MB_ICONHAND);
}

}  // namespace
