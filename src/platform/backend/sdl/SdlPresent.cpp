#include "platform/backend/sdl/SdlPresent.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

namespace platform::sdl {

std::optional<PresentPath> presentPathOverride(const char* value) {
    if (!value || !*value)
        return std::nullopt;
    if (strcasecmp(value, "surface") == 0)
        return PresentPath::Surface;
    if (strcasecmp(value, "texture") == 0)
        return PresentPath::Texture;
    std::fprintf(stderr, "%s=\"%s\" is neither \"surface\" nor \"texture\"; choosing by the machine\n",
                 kPresentVariable, value);
    return std::nullopt;
}

bool isSoftwareGlRenderer(const char* glRenderer) {
    if (!glRenderer)
        return false;
    std::string name(glRenderer);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "software renderer"})
        if (name.find(soft) != std::string::npos)
            return true;
    return false;
}

bool hasGraphicsDevice() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0)
            return true;
    }
    return false;
}

bool rendererDrawsInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name)
        return true;
    if (std::strcmp(info.name, "software") == 0)
        return true;
    if (std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString)
        return false;
    return isSoftwareGlRenderer(reinterpret_cast<const char*>(getString(kGlRenderer)));
}

namespace {

/// Formats whose pixels have our layout in their low 24 bits (the alpha byte is ignored).
bool sameLayout(Uint32 format) {
    return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
}

void fillOutside(SDL_Surface* s, const SDL_Rect& inner) {
    const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
    const SDL_Rect bands[4] = {
        {0, 0, s->w, inner.y},
        {0, inner.y + inner.h, s->w, s->h - inner.y - inner.h},
        {0, inner.y, inner.x, inner.h},
        {inner.x + inner.w, inner.y, s->w - inner.x - inner.w, inner.h},
    };
    for (const SDL_Rect& b : bands)
        if (b.w > 0 && b.h > 0)
            SDL_FillRect(s, &b, black);
}

} // namespace

bool takesFrameDirectly(const SDL_Surface* surface, int width, int height) {
    return surface && surface->pixels && !SDL_MUSTLOCK(surface) && surface->w == width &&
           surface->h == height && sameLayout(surface->format->format) &&
           std::int64_t(surface->pitch) == std::int64_t(width) * 4;
}

bool presentToWindowSurface(SDL_Window* window, const std::uint32_t* argb, int width, int height,
                            int pitchBytes, const Rect& shown) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return false;
    // The shown rectangle is in window coordinates; the surface may have more pixels.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_Rect dst{shown.left, shown.top, shown.width(), shown.height()};
    if (ww > 0 && wh > 0 && (surface->w != ww || surface->h != wh)) {
        dst.x = int(std::int64_t(dst.x) * surface->w / ww);
        dst.y = int(std::int64_t(dst.y) * surface->h / wh);
        dst.w = int(std::int64_t(dst.w) * surface->w / ww);
        dst.h = int(std::int64_t(dst.h) * surface->h / wh);
    }
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    SDL_Rect inside{};
    if (!SDL_IntersectRect(&dst, &whole, &inside)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        return SDL_UpdateWindowSurface(window) == 0;
    }
    fillOutside(surface, inside);
    const Uint32 format = surface->format->format;
    auto* out = static_cast<std::uint8_t*>(surface->pixels);
    if (dst.w == width && dst.h == height) {
        // One to one: copy the part that lies inside the window.
        const auto* in = reinterpret_cast<const std::uint8_t*>(argb) +
                         std::size_t(inside.y - dst.y) * pitchBytes + std::size_t(inside.x - dst.x) * 4;
        out +=
            std::size_t(inside.y) * surface->pitch + std::size_t(inside.x) * surface->format->BytesPerPixel;
        if (sameLayout(format) && surface->pitch == pitchBytes &&
            std::size_t(inside.w) * 4 == std::size_t(pitchBytes)) {
            // Rows end to end on both sides: one copy, which the C library makes with streaming
            // stores when it is large (the surface is read by the display, not by us).
            if (out != in) // a frame drawn in the surface itself is already in place
                std::memcpy(out, in, std::size_t(inside.h) * std::size_t(pitchBytes));
        } else if (sameLayout(format)) {
            for (int y = 0; y < inside.h; ++y)
                std::memcpy(out + std::size_t(y) * surface->pitch, in + std::size_t(y) * pitchBytes,
                            std::size_t(inside.w) * 4);
        } else {
            SDL_ConvertPixels(inside.w, inside.h, SDL_PIXELFORMAT_ARGB8888, in, pitchBytes, format, out,
                              surface->pitch);
        }
    } else {
        // Scaled: bilinear where the surface has our layout and the frame fits, else SDL's
        // converting blit.
        const bool linear = sameLayout(format) && SDL_RectEquals(&dst, &inside);
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(argb), width, height, 32, pitchBytes,
            linear ? format : Uint32(SDL_PIXELFORMAT_ARGB8888));
        if (frame) {
            SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
            if (!linear || SDL_SoftStretchLinear(frame, nullptr, surface, &dst) != 0)
                SDL_BlitScaled(frame, nullptr, surface, &dst);
            SDL_FreeSurface(frame);
        }
    }
    return SDL_UpdateWindowSurface(window) == 0;
}

} // namespace platform::sdl
