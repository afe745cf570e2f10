/*
 * Checks that the input panel reports itself off, with no height and the work area's edges, that a
 * wrong cbSize is refused, and that a requested IME mode still reads back as none.
 */
#include <gtest/gtest.h>

#include "platform/shell.h"
#include "platform/user.h"

namespace {

TEST(ShellInputPanel, ThePanelIsOffAndShowsTheWorkArea) {
    SIPINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(SipGetInfo(&info));
    EXPECT_EQ(info.fdwFlags, SIPF_OFF);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(info.rcVisibleDesktop.bottom, work.bottom);
    EXPECT_EQ(info.rcVisibleDesktop.right, work.right);
    EXPECT_EQ(info.rcSipRect.bottom - info.rcSipRect.top, 0);
    info.cbSize = 4;
    EXPECT_FALSE(SipGetInfo(&info));
    EXPECT_TRUE(SHSipPreference(nullptr, SIP_UP));
    // A value the call has to overwrite.
    DWORD mode = 99;
    EXPECT_EQ(SHSetImeMode(nullptr, SHIME_MODE_AMBIGUOUS), S_OK);
    EXPECT_EQ(SHGetImeMode(nullptr, &mode), S_OK);
    EXPECT_EQ(mode, SHIME_MODE_NONE);
}

}  // namespace
