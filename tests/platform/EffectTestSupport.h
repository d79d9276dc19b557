#pragma once
// Helpers for the effect tests: small images as textures, compiling a source into an effect and
// shading a few pixels of its first pass.
#include "platform/gpu/effect/ShaderEffect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace effecttest {

using platform::gpu::ShaderEffect;

/// An ARGB image usable as a texture.
struct Image : platform::gpu::SampledTexture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Image() = default;
    Image(int w, int h, std::vector<std::uint32_t> px) : width(w), height(h), pixels(std::move(px)) {}
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
    platform::gpu::TextureView textureView() const override {
        platform::gpu::TextureView v;
        v.argb = pixels.data();
        v.width = width;
        v.height = height;
        v.pitchPixels = width;
        return v;
    }
};

/// A deterministic image with varied colours and alpha.
inline Image noiseImage(int w, int h, std::uint32_t seed) {
    Image img(w, h, std::vector<std::uint32_t>(std::size_t(w * h)));
    std::uint32_t s = seed;
    for (auto& p : img.pixels) {
        s = s * 1664525u + 1013904223u;
        p = s;
    }
    return img;
}

inline std::unique_ptr<ShaderEffect> compile(const std::string& src, std::string* errors = nullptr,
                                             platform::gpu::EffectTarget* target = nullptr) {
    std::unique_ptr<ShaderEffect> fx;
    std::string err;
    ShaderEffect::createFromMemory(target, {reinterpret_cast<const std::uint8_t*>(src.data()), src.size()},
                                   fx, &err, "test.fx");
    if (errors)
        *errors = err;
    return fx;
}

struct Coords {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

/// Shades the given pixels with pass `pass` of the current technique.
inline std::vector<std::uint32_t> shade(ShaderEffect& fx, const std::vector<Coords>& at, unsigned pass = 0) {
    std::vector<float> u0, v0, u1, v1;
    for (const auto& c : at) {
        u0.push_back(c.u0);
        v0.push_back(c.v0);
        u1.push_back(c.u1);
        v1.push_back(c.v1);
    }
    std::vector<std::uint32_t> out(at.size(), 0xDEADBEEFu);
    unsigned passes = 0;
    EXPECT_EQ(fx.begin(&passes, 0), 0);
    EXPECT_EQ(fx.beginPass(pass), 0);
    auto state = fx.activePass();
    EXPECT_TRUE(state);
    if (state)
        platform::gpu::runSpan(*state, int(at.size()), u0.data(), v0.data(), u1.data(), v1.data(),
                               out.data());
    fx.endPass();
    fx.end();
    return out;
}

/// Every channel of two ARGB colours within tolerance.
inline ::testing::AssertionResult colorNear(std::uint32_t got, std::uint32_t want, int tolerance = 1) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "got %08X, want %08X", got, want);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace effecttest
