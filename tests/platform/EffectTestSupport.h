#pragma once
// Helpers for the effect tests: small images as textures (ImageTexture.h), compiling a source into
// an effect and shading a few pixels of its first pass.
#include "ImageTexture.h"
#include "platform/gpu/effect/ShaderEffect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace effecttest {

using platform::gpu::ShaderEffect;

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

/// Calls check with every sample effect (the ".fx" files of the sample data's "Effekte" folder),
/// opened from its file, and the file's path; a file that does not open fails the test. Returns
/// the number of files.
inline int
forEachSampleEffect(const std::function<void(ShaderEffect&, const std::filesystem::path&)>& check) {
    namespace fs = std::filesystem;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(DW_SOURCE_DIR) / "data" / "files" / "Effekte")) {
        if (entry.path().extension() != ".fx")
            continue;
        ++files;
        std::unique_ptr<ShaderEffect> fx;
        std::string err;
        EXPECT_EQ(ShaderEffect::createFromFile(nullptr, entry.path().string(), fx, &err), 0) << err;
        if (fx)
            check(*fx, entry.path());
    }
    return files;
}

/// Binds src and org as a sample effect's source picture and original frame, where it has them.
inline void bindSampleTextures(ShaderEffect& fx, const Image& src, const Image& org) {
    for (const char* name : {"g_Textur_SRC", "g_Textur_ORG"})
        if (auto h = fx.parameterByName(name))
            fx.setTexture(h, name[9] == 'S' ? &src : &org);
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
