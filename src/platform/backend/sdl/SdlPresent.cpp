#include "platform/backend/sdl/SdlPresent.h"

#include <SDL2/SDL.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

namespace {

/// Where the columns (or rows) of a destination of size to sample a source of size from: for
/// destination i the source texel at[i] and the weight (0..256) of the one after it, the centres
/// of the pixels lined up ((i + 0.5) * from / to - 0.5, in 16.16 fixed point) and both texels
/// clamped to the source. Each entry depends on i alone, so a part of the destination comes out
/// as drawing the whole of it makes it.
struct Taps {
    std::vector<int> at;
    std::vector<std::uint32_t> weight;
    int last = 0;
    Taps(int from, int to) : at(std::size_t(std::max(to, 0))), weight(at.size()), last(from - 1) {
        for (int i = 0; i < to; ++i) {
            const std::int64_t num = (std::int64_t(2 * i + 1) * from - to) * 32768;
            std::int64_t p = num / to;
            if (num % to != 0 && num < 0)
                --p;
            if (p < 0)
                p = 0;
            int t = int(p >> 16);
            std::uint32_t w = std::uint32_t((p >> 8) & 0xFF);
            if (t >= last) {
                t = last;
                w = 0;
            }
            at[std::size_t(i)] = t;
            weight[std::size_t(i)] = w;
        }
    }
    int second(int i) const { return std::min(at[std::size_t(i)] + 1, last); }
    /// The destination range [first, end) whose texels meet the source range [s0, s1).
    std::pair<int, int> reaching(int s0, int s1) const {
        // at[] never falls: the first entry whose second texel reaches s0, up to the last entry
        // whose first texel is before s1.
        const auto b = std::lower_bound(at.begin(), at.end(), s0 - 1);
        const auto e = std::lower_bound(b, at.end(), s1);
        return {int(b - at.begin()), int(e - at.begin())};
    }
};

/// p and q mixed by w / 256 of q, the channels two at a time.
inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = (((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    const std::uint32_t ag = (((p >> 8) & 0xFF00FFu) * v + ((q >> 8) & 0xFF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

/// Rows top and bottom mixed by w / 256 of bottom, texels [from, to), into out.
void mixRows(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t w, int from, int to,
             std::uint32_t* out) {
    int x = from;
#if defined(__SSE2__)
    const __m128i wb = _mm_set1_epi16(short(w)), wt = _mm_set1_epi16(short(256 - w)),
                  zero = _mm_setzero_si128();
    for (; x + 4 <= to; x += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x));
        // Each channel: (t * (256 - w) + b * w) >> 8, at most 255 * 256 in 16 bits.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wt),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wt),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < to; ++x)
        out[x] = mix(top[x], bottom[x], w);
}

/// Scales the frame into the surface pixels of rows [y0, y1) and columns [x0, x1) of dst (every
/// one of them inside the surface), bilinear: each row of the frame's two rows mixed first, then
/// across. A pixel's value depends on its place alone, however the rectangle is cut.
void scaleInto(std::uint8_t* pixels, int pitch, const SDL_Rect& dst, const std::uint32_t* argb,
               int pitchBytes, const Taps& across, const Taps& down, int x0, int x1, int y0, int y1) {
    if (x0 >= x1 || y0 >= y1)
        return;
    const auto* in = reinterpret_cast<const std::uint8_t*>(argb);
    // The frame's columns the rectangle's pixels read.
    const int from = across.at[std::size_t(x0 - dst.x)], to = across.second(x1 - 1 - dst.x) + 1;
    std::vector<std::uint32_t> row(std::size_t(across.last) + 1);
    for (int y = y0; y < y1; ++y) {
        const int j = y - dst.y;
        const auto* top =
            reinterpret_cast<const std::uint32_t*>(in + std::size_t(down.at[std::size_t(j)]) * pitchBytes);
        const auto* bottom =
            reinterpret_cast<const std::uint32_t*>(in + std::size_t(down.second(j)) * pitchBytes);
        mixRows(top, bottom, down.weight[std::size_t(j)], from, to, row.data());
        auto* out = reinterpret_cast<std::uint32_t*>(pixels + std::size_t(y) * pitch);
        int x = x0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256);
        for (; x + 4 <= x1; x += 4) {
            const std::size_t i = std::size_t(x - dst.x);
            const int a0 = across.at[i], a1 = across.at[i + 1], a2 = across.at[i + 2], a3 = across.at[i + 3];
            const __m128i p = _mm_setr_epi32(int(row[std::size_t(a0)]), int(row[std::size_t(a1)]),
                                             int(row[std::size_t(a2)]), int(row[std::size_t(a3)]));
            const __m128i q = _mm_setr_epi32(int(row[std::size_t(across.second(int(i)))]),
                                             int(row[std::size_t(across.second(int(i) + 1))]),
                                             int(row[std::size_t(across.second(int(i) + 2))]),
                                             int(row[std::size_t(across.second(int(i) + 3))]));
            // The weights of the four pixels, each across its four channels.
            const __m128i w = _mm_setr_epi32(int(across.weight[i]), int(across.weight[i + 1]),
                                             int(across.weight[i + 2]), int(across.weight[i + 3]));
            const __m128i w16 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
            const __m128i wLo = _mm_unpacklo_epi32(w16, w16), wHi = _mm_unpackhi_epi32(w16, w16);
            const __m128i lo = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), _mm_sub_epi16(k256, wLo)),
                              _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wLo)),
                8);
            const __m128i hi = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), _mm_sub_epi16(k256, wHi)),
                              _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), wHi)),
                8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; x < x1; ++x) {
            const int i = x - dst.x;
            out[x] = mix(row[std::size_t(across.at[std::size_t(i)])], row[std::size_t(across.second(i))],
                         across.weight[std::size_t(i)]);
        }
    }
}

} // namespace

std::vector<SDL_Rect> drawFrameIntoSurface(SDL_Surface* surface, const std::uint32_t* argb, int width,
                                           int height, int pitchBytes, SDL_Rect dst,
                                           const std::vector<Rect>* changed) {
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    SDL_Rect inside{};
    if (!SDL_IntersectRect(&dst, &whole, &inside)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        return {whole};
    }
    const Uint32 format = surface->format->format;
    const bool oneToOne = dst.w == width && dst.h == height;
    // Scaled frames are drawn by the code above where the surface has our layout and the frame
    // fits; only those and frames shown 1:1 can be drawn in parts.
    const bool linear = sameLayout(format) && SDL_RectEquals(&dst, &inside);
    if (changed && (oneToOne || linear)) {
        std::vector<SDL_Rect> written;
        if (oneToOne) {
            for (const Rect& r : *changed) {
                SDL_Rect area{r.left + dst.x, r.top + dst.y, r.width(), r.height()}, part{};
                if (!SDL_IntersectRect(&area, &inside, &part))
                    continue;
                const auto* in = reinterpret_cast<const std::uint8_t*>(argb) +
                                 std::size_t(part.y - dst.y) * pitchBytes + std::size_t(part.x - dst.x) * 4;
                auto* out = static_cast<std::uint8_t*>(surface->pixels) +
                            std::size_t(part.y) * surface->pitch +
                            std::size_t(part.x) * surface->format->BytesPerPixel;
                if (sameLayout(format)) {
                    if (out != in) // a frame drawn in the surface itself is already in place
                        for (int y = 0; y < part.h; ++y)
                            std::memcpy(out + std::size_t(y) * surface->pitch,
                                        in + std::size_t(y) * pitchBytes, std::size_t(part.w) * 4);
                } else {
                    SDL_ConvertPixels(part.w, part.h, SDL_PIXELFORMAT_ARGB8888, in, pitchBytes, format, out,
                                      surface->pitch);
                }
                written.push_back(part);
            }
            return written;
        }
        const Taps across(width, dst.w), down(height, dst.h);
        for (const Rect& r : *changed) {
            const auto [i0, i1] = across.reaching(r.left, r.right);
            const auto [j0, j1] = down.reaching(r.top, r.bottom);
            if (i0 >= i1 || j0 >= j1)
                continue;
            scaleInto(static_cast<std::uint8_t*>(surface->pixels), surface->pitch, dst, argb, pitchBytes,
                      across, down, dst.x + i0, dst.x + i1, dst.y + j0, dst.y + j1);
            written.push_back(SDL_Rect{dst.x + i0, dst.y + j0, i1 - i0, j1 - j0});
        }
        return written;
    }
    fillOutside(surface, inside);
    auto* out = static_cast<std::uint8_t*>(surface->pixels);
    if (oneToOne) {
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
    } else if (linear) {
        const Taps across(width, dst.w), down(height, dst.h);
        scaleInto(out, surface->pitch, dst, argb, pitchBytes, across, down, dst.x, dst.x + dst.w, dst.y,
                  dst.y + dst.h);
    } else {
        // Another layout, or a frame that does not fit: SDL's converting blit.
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(argb), width, height, 32, pitchBytes, SDL_PIXELFORMAT_ARGB8888);
        if (frame) {
            SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
            SDL_BlitScaled(frame, nullptr, surface, &dst);
            SDL_FreeSurface(frame);
        }
    }
    return {whole};
}

bool presentToWindowSurface(SDL_Window* window, const std::uint32_t* argb, int width, int height,
                            int pitchBytes, const Rect& shown, const std::vector<Rect>* changed) {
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
    const std::vector<SDL_Rect> written =
        drawFrameIntoSurface(surface, argb, width, height, pitchBytes, dst, changed);
    if (written.size() == 1 && written.front().w == surface->w && written.front().h == surface->h)
        return SDL_UpdateWindowSurface(window) == 0;
    if (written.empty())
        return true;
    return SDL_UpdateWindowSurfaceRects(window, written.data(), int(written.size())) == 0;
}

} // namespace platform::sdl
