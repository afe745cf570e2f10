// Icons from the fixture folder's icon 100 (images/rgba.png, 3 x 2 pixels with alpha).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/kernel.h"
#include "platform/resources.h"

namespace {

// The code DestroyIcon is expected to set for a handle that is not an icon.
constexpr DWORD kErrorInvalidCursorHandle = 1402;

TEST(ResourceIcons, LoadsTheIconPictureWithItsAlphaAsOneSharedHandle) {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100));
    ASSERT_NE(icon, nullptr);
    // The same resource by a null module and by its "#100" name is the same shared icon.
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(100)), icon);
    EXPECT_EQ(LoadIconW(nullptr, u"#100"), icon);

    platform::Image picture;
    ASSERT_TRUE(platform::GetIconImage(icon, picture));
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    // Pixels are 0xAARRGGBB, row by row, two rows of three. Colours are not multiplied by alpha:
    // the fully transparent fourth pixel keeps its white, 0x00FFFFFF.
    const std::vector<uint32_t> expected = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                            0x00FFFFFF, 0x80000000, 0xFF123456};
    EXPECT_EQ(picture.pixels, expected);

    // A shared icon outlives DestroyIcon: a window class may still hold it.
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_TRUE(platform::GetIconImage(icon, picture));
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(100)), icon);
}

TEST(ResourceIcons, MissingIconsAndForeignHandles) {
    // An unknown name in the program's module and an unknown module give different error codes, so
    // each case carries its own.
    struct Case {
        HINSTANCE module;
        LPCWSTR name;
        DWORD error;
    };
    const Case cases[] = {
        {nullptr, MAKEINTRESOURCEW(101), ERROR_RESOURCE_NAME_NOT_FOUND},
        {nullptr, u"PROGRAM", ERROR_RESOURCE_NAME_NOT_FOUND},
        // Bitmap 10 is the same PNG, but not an icon.
        {nullptr, MAKEINTRESOURCEW(10), ERROR_RESOURCE_NAME_NOT_FOUND},
        {reinterpret_cast<HINSTANCE>(uintptr_t(0x2340000)), MAKEINTRESOURCEW(100),
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Cleared first, so an error left by the previous case cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(LoadIconW(c.module, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }

    platform::Image picture;
    // The second handle has the value 100, the icon's resource id, which must not be accepted in
    // place of a handle.
    for (HICON foreign : {HICON(nullptr), reinterpret_cast<HICON>(uintptr_t(100))}) {
        SetLastError(0);
        EXPECT_FALSE(DestroyIcon(foreign));
        EXPECT_EQ(GetLastError(), kErrorInvalidCursorHandle);
        EXPECT_FALSE(platform::GetIconImage(foreign, picture));
        // A failed call must leave the picture empty.
        EXPECT_EQ(picture.width, 0);
    }
}

TEST(ResourceIcons, ThreadsLoadingAtOnceShareOneIcon) {
    constexpr int kThreads = 8;
    // Sized before the threads start, so each one writes its own element and no lock is needed.
    std::vector<HICON> icons(kThreads);
    // Holds the threads in a spin until all have been created, so their loads overlap as far as
    // possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            icons[size_t(i)] = LoadIconW(nullptr, MAKEINTRESOURCEW(100));
        });
    }
    go = true;
    // Joining makes the threads' writes visible before the handles are compared.
    for (auto& thread : threads) thread.join();
    ASSERT_NE(icons[0], nullptr);
    for (HICON icon : icons) EXPECT_EQ(icon, icons[0]);
}

}  // namespace
