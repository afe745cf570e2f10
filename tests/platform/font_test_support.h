// Fonts for tests by face and height, a pixel buffer to draw into, and PNG pictures of it.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/glyph_raster.h"
#include "platform/resources/image_decoders.h"
#include "platform/testing/screen_capture.h"

namespace font_test {

using platform::gdi::FontEngine;
using platform::gdi::FontInstance;

inline LOGFONTW Logical(std::u16string_view face, LONG height, LONG weight = FW_NORMAL) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    for (size_t i = 0; i < face.size() && i + 1 < size_t(LF_FACESIZE); ++i) font.lfFaceName[i] = face[i];
    return font;
}

inline std::shared_ptr<FontInstance> Font(const LOGFONTW& font) {
    auto instance = FontEngine::Instance().Realize(font);
    EXPECT_NE(instance, nullptr) << "fonts-dejavu-core must be installed";
    return instance;
}

inline std::shared_ptr<FontInstance> Font(std::u16string_view face, LONG height, LONG weight = FW_NORMAL) {
    return Font(Logical(face, height, weight));
}

// A 32-bit top-down picture, every pixel 0x00RRGGBB as B, G, R, 0 bytes in memory.
struct Picture {
    Picture(int width, int height, COLORREF fill)
        : width(width), height(height), pixels(size_t(width) * height) {
        uint32_t value =
            (uint32_t(GetRValue(fill)) << 16) | (uint32_t(GetGValue(fill)) << 8) | GetBValue(fill);
        std::fill(pixels.begin(), pixels.end(), value);
    }
    platform::gdi::PixelBuffer Buffer() {
        return {reinterpret_cast<uint8_t*>(pixels.data()), ptrdiff_t(width) * 4, width, height, 4};
    }
    COLORREF At(int x, int y) const {
        uint32_t p = pixels[size_t(y) * width + x];
        return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
    }
    RECT Bounds() const { return RECT{0, 0, width, height}; }
    bool operator==(const Picture&) const = default;

    int width;
    int height;
    std::vector<uint32_t> pixels;
};

// The device screen as composed now, cut to its top-left width x height pixels (the whole
// screen when a size is 0 or larger than the screen).
inline Picture ScreenPicture(int width = 0, int height = 0) {
    int screenWidth = 0, screenHeight = 0;
    const std::vector<COLORREF> screen = platform::testing::ScreenPixels(&screenWidth, &screenHeight);
    if (width <= 0 || width > screenWidth) width = screenWidth;
    if (height <= 0 || height > screenHeight) height = screenHeight;
    Picture picture(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = screen[size_t(y) * size_t(screenWidth) + size_t(x)];
            picture.pixels[size_t(y) * size_t(width) + size_t(x)] =
                (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
        }
    }
    return picture;
}

inline std::string FixturePath(const std::string& name) {
    return std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/fonts/" + name + ".png";
}

inline bool WritePng(const Picture& picture, const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_BGRA;
    // The unused byte is 0: make the picture opaque for viewers.
    std::vector<uint32_t> opaque(picture.pixels);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

// Compares with the reference picture at path. With the environment variable writeVariable
// set, writes the reference instead (look at it before keeping it). A mismatch leaves the
// picture drawn in the test's temporary folder as <name>.actual.png.
inline void ExpectMatchesPicture(const Picture& picture, const std::string& path, const char* writeVariable,
                                 const std::string& name) {
    if (std::getenv(writeVariable)) {
        ASSERT_TRUE(WritePng(picture, path)) << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::Image reference;
    ASSERT_TRUE(platform::DecodePng(bytes.data(), bytes.size(), reference)) << "missing reference " << path;
    ASSERT_EQ(reference.width, picture.width) << name;
    ASSERT_EQ(reference.height, picture.height) << name;
    int differences = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        differences += (reference.pixels[i] & 0xFFFFFF) != (picture.pixels[i] & 0xFFFFFF);
    if (differences != 0) {
        std::string actual = ::testing::TempDir() + name + ".actual.png";
        WritePng(picture, actual);
        ADD_FAILURE() << name << ": " << differences << " pixels differ from " << path
                      << "; drawn: " << actual;
    }
}

// Compares with the reference picture tests/fixtures/fonts/<name>.png (written instead with
// PELICAN_WRITE_FONT_FIXTURES set).
inline void ExpectMatchesFixture(const Picture& picture, const std::string& name) {
    ExpectMatchesPicture(picture, FixturePath(name), "PELICAN_WRITE_FONT_FIXTURES", name);
}

}  // namespace font_test
