/*
 * Builds the picture of the screen by copying window surfaces over one another into a shared
 * 32-bit surface. The window list is gathered under the tree lock and the pixels are copied after
 * it is released, under a separate lock. The shared surface is made again when the screen size
 * changes; otherwise callers get the same one, which the next call draws over.
 */
#include "platform/user/framebuffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/user/screen.h"
#include "platform/user/window_system.h"

namespace platform::user {
namespace {

struct Layer {
    // Sharing ownership keeps the pixels alive if the window is resized or destroyed before they
    // are copied.
    std::shared_ptr<gdi::Surface> surface;
    POINT origin;
};

std::mutex g_framebufferLock;
std::shared_ptr<gdi::Surface> g_framebuffer;  // g_framebufferLock

}  // namespace

std::shared_ptr<gdi::Surface> ComposeFramebuffer() {
    std::vector<Layer> layers;
    {
        TreeGuard guard(TreeLock());
        Window* desktop = Desktop();
        layers.push_back(Layer{desktop->surface, POINT{0, 0}});
        const auto& tops = desktop->children;
        // The list runs from the top window down, so it is walked backwards to let higher windows
        // cover lower ones.
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            if (((*it)->style & WS_VISIBLE) && (*it)->surface) {
                layers.push_back(Layer{(*it)->surface, POINT{(*it)->rect.left, (*it)->rect.top}});
            }
        }
    }
    const ScreenInfo screen = Screen();
    std::lock_guard guard(g_framebufferLock);
    if (!g_framebuffer || g_framebuffer->Width() != screen.width ||
        g_framebuffer->Height() != screen.height) {
        g_framebuffer = gdi::Surface::Create(screen.width, screen.height, gdi::PixelFormat::Rgb32);
    }
    gdi::Surface& target = *g_framebuffer;
    for (const Layer& layer : layers) {
        gdi::SurfaceLock lock(target, *layer.surface);
        const RECT placed{layer.origin.x, layer.origin.y, layer.origin.x + layer.surface->Width(),
                          layer.origin.y + layer.surface->Height()};
        const RECT r = gdi::IntersectRects(placed, target.Bounds());
        if (gdi::RectEmpty(r)) continue;
        const size_t bytes = size_t(r.right - r.left) * 4;
        for (int y = r.top; y < r.bottom; ++y) {
            // The clipped rectangle is in screen coordinates, so the origin is subtracted for the
            // source. A window at left -10 starts at screen column 0 and source column 10.
            std::memcpy(target.Row(y) + size_t(r.left) * 4,
                        layer.surface->Row(y - layer.origin.y) + size_t(r.left - layer.origin.x) * 4, bytes);
        }
    }
    return g_framebuffer;
}

}  // namespace platform::user
