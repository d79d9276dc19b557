#include "platform/backend/GpuBackend.h"
#include "platform/backend/sdl/SdlServices.h"
#include "platform/window/Display.h"

#include <SDL.h>

#include <algorithm>

namespace platform::sdl {

using gpu::DisplayMode;
using gpu::Format;

namespace {

/// SDL's view of display 0: its modes and the desktop mode. Falls back to a 1920x1080 desktop
/// when SDL video is not available.
void querySdlModes(std::vector<DisplayMode>& modes, DisplayMode& desktop) {
    desktop = DisplayMode{1920, 1080, 60, Format::X8R8G8B8};
    const bool wasInit = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!wasInit && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return;
    auto formatOf = [](std::uint32_t sdlFormat) {
        const int bpp = SDL_BITSPERPIXEL(sdlFormat);
        return bpp == 16 ? Format::R5G6B5 : (bpp >= 24 ? Format::X8R8G8B8 : Format::Unknown);
    };
    SDL_DisplayMode dm{};
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.w > 0 && dm.h > 0) {
        Format f = formatOf(dm.format);
        desktop = DisplayMode{std::uint32_t(dm.w), std::uint32_t(dm.h),
                              std::uint32_t(dm.refresh_rate > 0 ? dm.refresh_rate : 60),
                              f == Format::Unknown ? Format::X8R8G8B8 : f};
    }
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        if (SDL_GetDisplayMode(0, i, &dm) != 0 || dm.w <= 0 || dm.h <= 0)
            continue;
        const Format f = formatOf(dm.format);
        if (f == Format::Unknown)
            continue;
        DisplayMode m{std::uint32_t(dm.w), std::uint32_t(dm.h),
                      std::uint32_t(dm.refresh_rate > 0 ? dm.refresh_rate : 60), f};
        if (std::find(modes.begin(), modes.end(), m) == modes.end())
            modes.push_back(m);
    }
    if (!wasInit)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

/// The display's modes through SDL; the device is lost while its full-screen window is
/// minimised. Nothing is injected or recorded.
class SdlGpuBackend final : public gpu::GpuBackend {
public:
    bool queryModes(std::vector<DisplayMode>& modes, DisplayMode& desktop) override {
        querySdlModes(modes, desktop);
        return true;
    }
    HRESULT beforeCreateDevice(const gpu::PresentParameters&) override { return S_OK; }
    bool deviceLost(const gpu::PresentParameters& params) override {
        return !params.windowed && window::isMinimized();
    }
    HRESULT beforeReset() override { return S_OK; }
    void resetDone(const gpu::ResetRecord&) override {}
    void presented(const std::uint32_t*, int, int, const gpu::FrameChange&) override {}
    HRESULT beforeCreateTexture() override { return S_OK; }
    HRESULT beforeCreateVertexBuffer() override { return S_OK; }
    void spriteDrawn(const gpu::SpriteDrawRecord&) override {}
    void lineDrawn(const gpu::LineDrawRecord&) override {}
};

} // namespace

gpu::GpuBackend& sdlGpuBackend() {
    // Never destroyed (like the other SDL services): services reach it until the very end.
    static SdlGpuBackend& backend = *new SdlGpuBackend;
    return backend;
}

} // namespace platform::sdl
