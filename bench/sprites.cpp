// Sprite drawing rate of the software rasteriser against two yardsticks, pixman and SDL2's
// software renderer, on the same scenes:
//   unscaled    400 alpha-blended, tinted 64x64 sprites on a 1024x768 target
//   scaled      the same at 1.5x, bilinear
//   rotated     the same, each turned by its own angle
//   background  one full-screen 1024x768 picture
// Each sprite scene runs with two tints:
//   alpha   the tint only fades the sprite (0xE0FFFFFF). Every library computes the same result
//           per pixel this way (pixman with a plain solid mask), so these are the like-for-like rows.
//   colour  the tint also colours it (0xE0FFD0A0); pixman needs a component-alpha mask for that,
//           which leaves its fast paths: kept to show what a coloured tint costs each of us.
// Rates are in Mpixel/s of sprite area, the same pixel count for every library. The rotated
// sprite is drawn by pixman over its tight bounding box for its angle (it cannot clip to the
// turned quad), ours over the quad's spans. Ours runs on one worker and on every thread the
// process may run on. After the runs a table gives each row's rates and our rate over each
// yardstick's in the same run; the medians count when --benchmark_repetitions is given. Each row
// of ours and of pixman reports a hash of one frame drawn after the runs on a target filled
// afresh, which shows it drew and is the same however many frames the run took.
#include "BenchSupport.h"
#include "platform/backend/Backend.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/SpriteBatch.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#if DW_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace platform::gpu;

constexpr int kW = 1024, kH = 768, kSprite = 64, kCount = 400;
// Colour multiplied into every sprite, by tint kind: alpha only, and alpha and colour.
constexpr std::uint32_t kTints[2] = {0xE0FFFFFF, 0xE0FFD0A0};
/// What the target holds before the frame that is hashed.
constexpr std::uint32_t kTargetFill = 0xFF203040;
const char* kTintNames[] = {"alpha", "colour"};

enum Scene { Unscaled = 0, Scaled = 1, Rotated = 2, Background = 3 };
const char* kSceneNames[] = {"unscaled", "scaled", "rotated", "background"};

struct Placement {
    float x, y, angle;
};

/// The same sprite positions for every renderer.
std::vector<Placement> placements() {
    std::vector<Placement> out;
    std::uint32_t s = 12345;
    auto next = [&] {
        s = s * 1103515245u + 12345u;
        return (s >> 8) & 0xFFFF;
    };
    for (int i = 0; i < kCount; ++i)
        out.push_back({float(next() % (kW - 96)), float(next() % (kH - 96)), float(next() % 628) / 100.f});
    return out;
}

/// A round sprite: opaque middle, soft transparent rim (straight alpha, 0xAARRGGBB).
std::vector<std::uint32_t> spritePixels() {
    std::vector<std::uint32_t> px(kSprite * kSprite);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            const float dx = x - 31.5f, dy = y - 31.5f, r = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp((32.f - r) / 6.f, 0.f, 1.f);
            px[y * kSprite + x] =
                platform::makeArgb(unsigned(a * 255), unsigned(x * 4), unsigned(y * 4), 200);
        }
    return px;
}

std::vector<std::uint32_t> backgroundPixels() {
    std::vector<std::uint32_t> px(std::size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            px[std::size_t(y) * kW + x] = platform::makeArgb(255, unsigned(x), unsigned(y), unsigned(x ^ y));
    return px;
}

double pixelsPerFrame(Scene scene) {
    switch (scene) {
    case Unscaled:
        return double(kCount) * kSprite * kSprite;
    case Scaled:
        return double(kCount) * 96 * 96;
    case Rotated:
        return double(kCount) * kSprite * kSprite;
    case Background:
        return double(kW) * kH;
    }
    return 0;
}

void setRate(benchmark::State& state, Scene scene) {
    state.counters["Mpixel/s"] =
        benchmark::Counter(pixelsPerFrame(scene) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- Ours -------------------------------------------------------------------------------------

void BM_Ours(benchmark::State& state) {
    const benchsupport::FullFrames fullFrames;
    const Scene scene = Scene(state.range(0));
    const int workers = int(state.range(1));
    const std::uint32_t tint = kTints[state.range(2)];
    platform::selectBackend(platform::Backend::Headless);
    const benchsupport::RasterWorkers rasterWorkers(workers);
    std::unique_ptr<Adapter> adapter;
    const std::unique_ptr<Device> device = benchsupport::windowedDevice(kW, kH, adapter);
    Ref<Texture> tex;
    const bool bg = scene == Background;
    device->createTexture(bg ? 1024 : kSprite, bg ? 1024 : kSprite, 1, 0, Format::A8R8G8B8, Pool::Managed,
                          tex.put());
    const auto px = bg ? backgroundPixels() : spritePixels();
    LockedRect lr;
    tex->lockRect(0, lr, nullptr, 0);
    const int w = bg ? kW : kSprite, h = bg ? kH : kSprite;
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch, px.data() + std::size_t(y) * w,
                    std::size_t(w) * 4);
    tex->unlockRect(0);
    SpriteBatch batch(*device);
    const auto places = placements();
    const platform::Rect bgRect{0, 0, kW, kH};
    auto frame = [&] {
        batch.begin(kSpriteAlphaBlend);
        if (bg) {
            batch.setTransform(platform::Matrix{});
            batch.draw(tex.get(), &bgRect, nullptr, nullptr, 0xFFFFFFFF);
        } else {
            for (const Placement& p : places) {
                const platform::Vec2 pos{p.x, p.y}, scale{1.5f, 1.5f}, centre{32, 32};
                if (scene == Unscaled)
                    batch.setTransform(platform::Matrix::translation(p.x, p.y));
                else if (scene == Scaled)
                    batch.setTransform(platform::transformation2D(nullptr, 0, &scale, nullptr, 0, &pos));
                else
                    batch.setTransform(
                        platform::transformation2D(nullptr, 0, nullptr, &centre, p.angle, &pos));
                batch.draw(tex.get(), nullptr, nullptr, nullptr, tint);
            }
        }
        batch.end();
        device->flush();
        benchmark::ClobberMemory();
    };
    // The target's pages are taken from the system where the first frame draws, by every worker at
    // once; that one-time cost would be the whole measurement when the first frame alone runs
    // longer than the benchmark's minimum time, which it does on a busy machine.
    frame();
    for (auto _ : state)
        frame();
    setRate(state, scene);
    // The frames blend onto what the frames before left; the hash is of one frame over a target
    // filled afresh, so it does not depend on how many frames ran.
    device->clear(0, nullptr, kClearTarget, kTargetFill, 0.f, 0);
    frame();
    Ref<Surface> back;
    device->getBackBuffer(0, 0, back.put());
    // A row that drew nothing shows the hash of its untouched target.
    state.counters["hash"] = benchsupport::frameHash(back->image().pixels);
}

// ---- pixman -----------------------------------------------------------------------------------

#if DW_HAVE_PIXMAN
/// pixman works on premultiplied pixels.
std::vector<std::uint32_t> premultiplied(std::vector<std::uint32_t> px) {
    for (auto& c : px) {
        const unsigned a = c >> 24;
        auto m = [a](unsigned v) { return (v * a + 127) / 255; };
        c = platform::makeArgb(a, m((c >> 16) & 0xFF), m((c >> 8) & 0xFF), m(c & 0xFF));
    }
    return px;
}

pixman_fixed_t fx(double v) {
    return pixman_double_to_fixed(v);
}

/// Width and height of the box a sprite turned by angle covers (its corners rounded outwards).
int rotatedBox(float angle) {
    const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    return int(std::ceil((c + s) * kSprite));
}

void BM_Pixman(benchmark::State& state) {
    const Scene scene = Scene(state.range(0));
    const bool colourTint = state.range(1) == 1;
    const std::uint32_t kTint = kTints[state.range(1)];
    std::vector<std::uint32_t> dst(std::size_t(kW) * kH, kTargetFill);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
    const bool bg = scene == Background;
    auto px = premultiplied(bg ? backgroundPixels() : spritePixels());
    const int w = bg ? kW : kSprite, h = bg ? kH : kSprite;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, px.data(), w * 4);
    const pixman_color_t tint{std::uint16_t(((kTint >> 16) & 0xFF) * 257),
                              std::uint16_t(((kTint >> 8) & 0xFF) * 257), std::uint16_t((kTint & 0xFF) * 257),
                              std::uint16_t((kTint >> 24) * 257)};
    pixman_image_t* mask = bg ? nullptr : pixman_image_create_solid_fill(&tint);
    if (mask && colourTint)
        pixman_image_set_component_alpha(mask, 1);
    const auto places = placements();
    if (scene == Scaled || scene == Rotated) {
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(src, scene == Scaled ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
    }
    auto frame = [&] {
        if (bg) {
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, target, 0, 0, 0, 0, 0, 0, kW, kH);
        } else {
            for (const Placement& p : places) {
                const int x = int(p.x), y = int(p.y);
                if (scene == Unscaled) {
                    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, target, 0, 0, 0, 0, x, y, kSprite,
                                             kSprite);
                } else if (scene == Scaled) {
                    pixman_transform_t t;
                    pixman_transform_init_scale(&t, fx(1 / 1.5), fx(1 / 1.5));
                    pixman_image_set_transform(src, &t);
                    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, target, 0, 0, 0, 0, x, y, 96, 96);
                } else {
                    // Destination box of the turned sprite, mapped back into the picture.
                    const double c = std::cos(p.angle), s = std::sin(p.angle);
                    const int box = rotatedBox(p.angle);
                    pixman_transform_t t;
                    pixman_transform_init_identity(&t);
                    pixman_transform_translate(&t, nullptr, fx(-(box / 2)), fx(-(box / 2)));
                    pixman_transform_rotate(&t, nullptr, fx(c), fx(-s));
                    pixman_transform_translate(&t, nullptr, fx(32), fx(32));
                    pixman_image_set_transform(src, &t);
                    // Centred where ours puts the turned sprite's centre (x + 32, y + 32).
                    const int bx = x + kSprite / 2 - box / 2, by = y + kSprite / 2 - box / 2;
                    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, target, 0, 0, 0, 0, bx, by, box, box);
                }
            }
        }
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        frame();
    setRate(state, scene);
    // One frame over the target filled afresh, as for ours.
    std::fill(dst.begin(), dst.end(), kTargetFill);
    frame();
    state.counters["hash"] = benchsupport::frameHash(dst);
    if (mask)
        pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(target);
}
#endif

// ---- SDL2 software renderer -------------------------------------------------------------------

void BM_SdlSoftware(benchmark::State& state) {
    const Scene scene = Scene(state.range(0));
    const std::uint32_t kTint = kTints[state.range(1)];
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    const bool bg = scene == Background;
    auto px = bg ? backgroundPixels() : spritePixels();
    const int w = bg ? kW : kSprite, h = bg ? kH : kSprite;
    SDL_Surface* pic =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r, pic);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    if (!bg) {
        SDL_SetTextureColorMod(tex, (kTint >> 16) & 0xFF, (kTint >> 8) & 0xFF, kTint & 0xFF);
        SDL_SetTextureAlphaMod(tex, kTint >> 24);
    }
    const auto places = placements();
    for (auto _ : state) {
        if (bg) {
            SDL_RenderCopy(r, tex, nullptr, nullptr);
        } else {
            for (const Placement& p : places) {
                const int size = scene == Scaled ? 96 : kSprite;
                const SDL_Rect d{int(p.x), int(p.y), size, size};
                if (scene == Rotated)
                    SDL_RenderCopyEx(r, tex, nullptr, &d, p.angle * 180.0 / std::numbers::pi, nullptr,
                                     SDL_FLIP_NONE);
                else
                    SDL_RenderCopy(r, tex, nullptr, &d);
            }
        }
        SDL_RenderFlush(r);
        benchmark::ClobberMemory();
    }
    setRate(state, scene);
    SDL_DestroyTexture(tex);
    SDL_FreeSurface(pic);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}

/// Arguments: scene, tint kind (alpha, colour; the background has no tint) and for ours the
/// worker count first after the scene (1, and 0 for every thread the process may run on).
void sceneArgs(benchmark::internal::Benchmark* b, bool withWorkers) {
    for (int s = 0; s < 4; ++s)
        for (int tint = 0; tint < (s == Background ? 1 : 2); ++tint) {
            if (withWorkers) {
                b->Args({s, 1, tint});
                b->Args({s, 0, tint});
            } else {
                b->Args({s, tint});
            }
        }
}

BENCHMARK(BM_Ours)->Apply([](auto* b) { sceneArgs(b, true); }) -> Unit(benchmark::kMillisecond)
    -> UseRealTime();
#if DW_HAVE_PIXMAN
BENCHMARK(BM_Pixman)->Apply([](auto* b) { sceneArgs(b, false); }) -> Unit(benchmark::kMillisecond)
    -> UseRealTime();
#endif
BENCHMARK(BM_SdlSoftware)
    ->Apply([](auto* b) { sceneArgs(b, false); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchsupport::TableReporter reporter;
    const int workers = benchsupport::runIntoTable(&argc, argv, reporter);
    std::printf("\nMpixel/s; \"all\" is %d raster workers. pixman and sdl run on one thread.\n", workers);
    std::printf("%-18s %9s %9s %9s %9s %10s %10s %8s %8s\n", "scene/tint", "ours 1T", "ours all", "pixman",
                "sdl", "1T/pixman", "all/pixman", "1T/sdl", "all/sdl");
    using benchsupport::ratio;
    for (int s = 0; s < 4; ++s)
        for (int tint = 0; tint < (s == Background ? 1 : 2); ++tint) {
            const std::string n = std::to_string(s), t = std::to_string(tint);
            const double one = reporter.counter("BM_Ours/" + n + "/1/" + t + "/real_time", "Mpixel/s"),
                         all = reporter.counter("BM_Ours/" + n + "/0/" + t + "/real_time", "Mpixel/s");
            const double px = reporter.counter("BM_Pixman/" + n + "/" + t + "/real_time", "Mpixel/s"),
                         sdl = reporter.counter("BM_SdlSoftware/" + n + "/" + t + "/real_time", "Mpixel/s");
            const std::string row =
                std::string(kSceneNames[s]) + (s == Background ? "" : std::string("/") + kTintNames[tint]);
            std::printf("%-18s %9.0f %9.0f %9.0f %9.0f %10.2f %10.2f %8.2f %8.2f\n", row.c_str(), one, all,
                        px, sdl, ratio(one, px), ratio(all, px), ratio(one, sdl), ratio(all, sdl));
        }
    benchmark::Shutdown();
    return 0;
}
