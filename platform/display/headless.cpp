#include "platform/display/headless.h"

#include <png.h>

#include "platform/user/framebuffer.h"

namespace platform::display {

std::vector<BYTE> ScreenRgb(int* width, int* height) {
    auto screen = user::ComposeFramebuffer();
    gdi::SurfaceLock lock(*screen);
    *width = screen->Width();
    *height = screen->Height();
    std::vector<BYTE> rgb(size_t(*width) * size_t(*height) * 3);
    size_t at = 0;
    for (int y = 0; y < *height; ++y) {
        for (int x = 0; x < *width; ++x) {
            const COLORREF c = screen->Get(x, y);
            rgb[at++] = GetRValue(c);
            rgb[at++] = GetGValue(c);
            rgb[at++] = GetBValue(c);
        }
    }
    return rgb;
}

bool WriteScreenPng(const std::string& path) {
    int width = 0, height = 0;
    std::vector<BYTE> rgb = ScreenRgb(&width, &height);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    const bool ok =
        png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), png_int_32(width * 3), nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace platform::display
