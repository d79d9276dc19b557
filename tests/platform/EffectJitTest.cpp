// The pixel VM's native code (eight and sixteen lanes) and wide kernels against its plain
// instruction loop: the same output words for every sample effect, for every sampler filter and
// addressing mode over textures of awkward shapes, on spans in general and along one row (the
// native code's row code), for every operation fed with special values, and for a program the
// native code refuses.
#include "EffectTestSupport.h"

#include "platform/gpu/effect/PixelJit.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

using namespace effecttest;
using platform::gpu::PassState;
using platform::gpu::PixelProgram;
using platform::gpu::SamplerState;
using platform::gpu::TextureAddress;
using platform::gpu::TextureFilter;
using platform::gpu::TextureView;

namespace {

/// The pixel program of the effect's first pass (null, with a failure, where it has none).
std::shared_ptr<const PixelProgram> firstPassProgram(ShaderEffect& fx) {
    unsigned passes = 0;
    EXPECT_EQ(fx.begin(&passes, 0), 0);
    EXPECT_EQ(fx.beginPass(0), 0);
    const std::shared_ptr<const PassState> pass = fx.activePass();
    EXPECT_TRUE(pass);
    std::shared_ptr<const PixelProgram> program = pass ? pass->program : nullptr;
    fx.endPass();
    fx.end();
    return program;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

bool nativeCodeExpected() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

/// The four coordinate arrays of a span.
struct Span {
    std::vector<float> u0, v0, u1, v1;
    int size() const { return int(u0.size()); }
};

// One coordinate of pattern `pattern`, lane k of step `group`, in texels of an axis of `size`:
// runs along a row one texel, half a texel and two texels apart (the source's scale, an
// enlargement, a reduction), on texel centres and between them, up to the last texel, along the
// last row from its start, near the right edge between the last two rows, half way between
// columns on a row's centre or between rows on columns' centres (up to the last ones), scattered,
// over the edges, and special values.
float coordinate(int pattern, int group, int k, int size, bool across) {
    const float n = float(size);
    const float specials[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, -0.f, 1.f, 0.f, 3e9f / n, -7.5f};
    switch (pattern % 14) {
    case 0: // one texel apart between centres / on a row's centre
        return across ? (0.3f + k + group % 5) / n : (group % size + 0.5f) / n;
    case 1: // on texel centres
        return across ? (0.5f + k + group % 4) / n : (group % size + 0.5f) / n;
    case 2: // half a texel apart, between rows
        return across ? (0.1f + 0.5f * k + group % 3) / n : (group % size + 0.9f) / n;
    case 3: // two texels apart, on texel corners (a reduction)
        return across ? (1.f + 2.f * k) / n : (2.f * (group % size) + 1.f) / n;
    case 4: // up to and past the last texel
        return across ? (n - 4.6f + 0.5f * k) / n : (n - 0.5f) / n;
    case 5: // scattered
        return (float((k * 7 + group * 3) % (size + 2)) - 0.75f) / n;
    case 6: // over the edges
        return -0.2f + 0.18f * float(k);
    case 7: // specials in this axis only
        return across ? specials[(k + group) % 10] : 0.5f;
    case 8: // specials in both
        return specials[(k * 3 + group + (across ? 0 : 5)) % 10];
    case 9: // the last row from its first texel
        return across ? (0.3f + k) / n : (n - 0.5f) / n;
    case 10: // half a texel apart near the right edge, between the last two rows
        return across ? (n - 5.6f + 0.5f * k) / n : (n - 1.1f) / n;
    case 11: // half way between columns on a row's centre, or up to and past the last column
        return across ? (group % 2 ? 1.f + k + group % 4 : n - 4.f + k) / n : (group % size + 0.5f) / n;
    case 12: // on columns' centres half way between rows, or between the last row and the next
        return across ? (0.5f + k + group % 4) / n : (group % 2 ? group % size + 1.f : n) / n;
    default: // one column, rows between centres
        return across ? (1.5f + group % 3) / n : (0.25f + k) / n;
    }
}

/// count pixels for a texture of w x h (the second coordinate set with other patterns).
Span coordinates(int count, int w, int h) {
    Span s;
    for (int i = 0; i < count; ++i) {
        const int group = i / 8, k = i % 8;
        s.u0.push_back(coordinate(group, group, k, w, true));
        s.v0.push_back(coordinate(group, group, k, h, false));
        s.u1.push_back(coordinate(group + 3, group, k, w, true));
        s.v1.push_back(coordinate(group + 3, group, k, h, false));
    }
    return s;
}

/// Spans along one row of the screen, as a quad facing the screen gives them: the v coordinates
/// of both sets the same at every pixel (on a texel row's centre, between rows, on and near the
/// last row, beyond the edges, special values), or the same but for the first pixel, or changing
/// after three steps and a few pixels, or in the second of the two steps of eight pixels that
/// eight-lane code shades at once, or in the last pixel; or the same in every step but with every
/// other pixel above the first row. Each is two chunks and a tail.
struct RowSpan {
    std::string name;
    Span span;
};
std::vector<RowSpan> rowSpans(int w, int h) {
    const float n = float(h);
    const struct {
        const char* name;
        float v;
    } rows[] = {
        {"centre", 2.5f / n},
        {"between", 1.3f / n},
        {"corner", 1.f / n},
        {"last row", (n - 0.5f) / n},
        {"last two", (n - 1.1f) / n},
        {"above", -0.3f},
        {"below", 1.7f},
        {"minus zero", -0.f},
        {"NaN", kNaN},
        {"infinity", kInf},
        {"minus infinity", -kInf},
        {"huge", 3e9f / n},
    };
    const int count = 2 * platform::gpu::SpanScratch::kLanes + 45;
    const struct {
        const char* name;
        int at; // the first pixel with the other v, or where it changes back
    } changes[] = {{"", count},
                   {", first pixel apart", 0},
                   {", changing after 3 steps", 3 * 16 + 5},
                   {", changing in the second of two steps of eight", 7 * 8 + 2},
                   {", changing in the last pixel", count - 1}};
    std::vector<RowSpan> out;
    for (const auto& row : rows)
        for (const auto& change : changes) {
            RowSpan r{std::string(row.name) + change.name, {}};
            const float other = (0.5f + float(h / 2)) / n;
            for (int i = 0; i < count; ++i) {
                const int group = i / 8, k = i % 8;
                const bool apart = change.at == 0 ? i == 0 : i >= change.at;
                r.span.u0.push_back(coordinate(group, group, k, w, true));
                r.span.u1.push_back(coordinate(group + 3, group, k, w, true));
                r.span.v0.push_back(apart ? other : row.v);
                r.span.v1.push_back(apart ? row.v : other);
            }
            out.push_back(std::move(r));
        }
    // The same v in every step, but every other pixel 0.4 texels above the first row's centre
    // (where both rows of a bilinear read are the first one, with a weight that is not 0): the
    // rows of a step lie apart by different distances in its lanes.
    const float above = 0.1f / n;
    for (const auto& row : rows) {
        RowSpan r{std::string(row.name) + ", every other pixel above the first row", {}};
        for (int i = 0; i < count; ++i) {
            const int group = i / 8, k = i % 8;
            r.span.u0.push_back(coordinate(group, group, k, w, true));
            r.span.u1.push_back(coordinate(group + 3, group, k, w, true));
            r.span.v0.push_back(i % 2 ? above : row.v);
            r.span.v1.push_back(i % 2 ? row.v : above);
        }
        out.push_back(std::move(r));
    }
    return out;
}

bool sixteenLanesExpected() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}

/// Shades the span with native code of eight and of sixteen lanes (each from a fresh copy of the
/// program; where the processor can), with the interpreter's wide kernels and with its plain
/// instruction loop.
struct Shaded {
    std::vector<std::uint32_t> native[2], wide, plain;
    int lanes[2] = {}; // of the native code that ran, 0 for none
    // Where the v coordinates are the same at every pixel: the same given as one value (see
    // runSpan's constantRows), natively at both widths and interpreted; empty otherwise.
    std::vector<std::uint32_t> given[3];
};
Shaded shadeBothWays(const PassState& pass, const Span& s, bool withSecondSet = true) {
    Shaded out;
    const float* u1 = withSecondSet ? s.u1.data() : nullptr;
    const float* v1 = withSecondSet ? s.v1.data() : nullptr;
    auto run = [&](const PassState& state, std::vector<std::uint32_t>& words) {
        words.assign(s.u0.size(), 0xDEADBEEFu);
        platform::gpu::runSpan(state, s.size(), s.u0.data(), s.v0.data(), u1, v1, words.data());
    };
    // A v the same at every pixel (in every bit) also goes as one value: its array holds it only
    // at its start, NaN after.
    auto same = [](const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [&](float f) { return std::memcmp(&f, &v[0], 4) == 0; });
    };
    unsigned constant = 0;
    if (!s.v0.empty() && same(s.v0))
        constant |= 0x2u;
    if (withSecondSet && !s.v1.empty() && same(s.v1))
        constant |= 0x8u;
    std::vector<float> v0Given = s.v0, v1Given = s.v1;
    for (std::size_t i = platform::gpu::kRowValuesGiven; i < s.u0.size(); ++i) {
        if (constant & 0x2u)
            v0Given[i] = kNaN;
        if (constant & 0x8u)
            v1Given[i] = kNaN;
    }
    auto runGiven = [&](const PassState& state, std::vector<std::uint32_t>& words) {
        words.assign(s.u0.size(), 0xDEADBEEFu);
        platform::gpu::runSpan(state, s.size(), s.u0.data(), v0Given.data(), u1,
                               withSecondSet ? v1Given.data() : nullptr, words.data(), constant);
    };
    const int widths[2] = {8, 16};
    for (int w = 0; w < 2; ++w) {
        platform::gpu::setJitLanes(widths[w]);
        auto program = std::make_shared<PixelProgram>(*pass.program);
        auto copy = std::make_shared<PassState>(pass);
        copy->program = program;
        // A state of its own: scratch buffers know pass data by the serial.
        static std::uint64_t serials = std::uint64_t(1) << 62;
        copy->serial = ++serials;
        run(*copy, out.native[w]);
        out.lanes[w] = platform::gpu::jitLanes(*program);
        if (constant)
            runGiven(*copy, out.given[w]);
    }
    platform::gpu::setJitLanes(16);
    platform::gpu::setJitEnabled(false);
    run(pass, out.wide);
    if (constant)
        runGiven(pass, out.given[2]);
    platform::gpu::setWideKernels(false);
    run(pass, out.plain);
    platform::gpu::setWideKernels(true);
    platform::gpu::setJitEnabled(true);
    return out;
}

/// Every way gave the plain loop's words, and native code of the expected widths ran (unless the
/// program is one the native code refuses).
::testing::AssertionResult sameWords(const Shaded& s, bool native = true) {
    if (nativeCodeExpected()) {
        const int want[2] = {native ? 8 : 0, native ? (sixteenLanesExpected() ? 16 : 8) : 0};
        for (int w = 0; w < 2; ++w)
            if (s.lanes[w] != want[w])
                return ::testing::AssertionFailure()
                       << "native code of " << s.lanes[w] << " lanes ran, not " << want[w];
    }
    for (std::size_t i = 0; i < s.plain.size(); ++i)
        if (s.native[0][i] != s.plain[i] || s.native[1][i] != s.plain[i] || s.wide[i] != s.plain[i]) {
            char buf[160];
            std::snprintf(
                buf, sizeof buf,
                "pixel %zu: native %08X (%d lanes) and %08X (%d lanes), wide kernels %08X, plain %08X", i,
                s.native[0][i], s.lanes[0], s.native[1][i], s.lanes[1], s.wide[i], s.plain[i]);
            return ::testing::AssertionFailure() << buf;
        }
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < s.given[k].size(); ++i)
            if (s.given[k][i] != s.plain[i]) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "pixel %zu with v given as one value (%s): %08X, plain %08X",
                              i,
                              k == 2   ? "interpreted"
                              : k == 0 ? "eight lanes"
                                       : "sixteen lanes",
                              s.given[k][i], s.plain[i]);
                return ::testing::AssertionFailure() << buf;
            }
    return ::testing::AssertionSuccess();
}

/// Texels in rows `pitch` apart, the last row's last texel right before a page the process may
/// not read: a read past the image's end stops the test.
class PitchedImage {
public:
    PitchedImage(int w, int h, int p) : width_(w), height_(h), pitch_(p) {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = std::size_t((h - 1) * p + w) * 4;
        mapped_ = (bytes + page - 1) / page * page + page;
        void* m = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            mapped_ = 0;
            return;
        }
        base_ = static_cast<std::uint8_t*>(m);
        mprotect(base_ + mapped_ - page, page, PROT_NONE);
        texels_ = reinterpret_cast<std::uint32_t*>(base_ + mapped_ - page - bytes);
        std::uint32_t s = std::uint32_t(w * 131 + h * 7 + p);
        for (std::size_t i = 0; i < bytes / 4; ++i) {
            s = s * 1664525u + 1013904223u;
            texels_[i] = s;
        }
    }
    ~PitchedImage() {
        if (base_)
            munmap(base_, mapped_);
    }
    PitchedImage(const PitchedImage&) = delete;
    PitchedImage& operator=(const PitchedImage&) = delete;

    TextureView view() const {
        TextureView v;
        v.argb = texels_;
        v.width = width_;
        v.height = height_;
        v.pitchPixels = pitch_;
        return v;
    }

private:
    int width_ = 0, height_ = 0, pitch_ = 0;
    std::uint8_t* base_ = nullptr;
    std::size_t mapped_ = 0;
    std::uint32_t* texels_ = nullptr;
};

// Two samplers whose states the cases set; the colour amplified so that one unit in the last
// place of a sample shows in the output.
const char* const kTwoSamplers = R"(
texture g_A;
texture g_B;
sampler2D S0 = sampler_state { Texture = <g_A>; };
sampler2D S1 = sampler_state { Texture = <g_B>; };
float4 PS(float2 uv : TEXCOORD0, float2 w : TEXCOORD1) : COLOR0 {
    float4 a = tex2D(S0, uv);
    float4 b = tex2D(S1, w);
    return frac(a * 997.0 + b.yzwx * 13.0);
}
technique T { pass P { PixelShader = compile ps_2_0 PS(); } }
)";

struct SamplerCase {
    const char* name;
    TextureFilter filter0, filter1;
    TextureAddress u0, v0, u1, v1;
    int width, height, pitch;
    bool secondBound; // false: the second sampler has no texture (reads opaque black)
};

constexpr auto L = TextureFilter::Linear, P = TextureFilter::Point;
constexpr auto C = TextureAddress::Clamp, B = TextureAddress::Border, W = TextureAddress::Wrap,
               M = TextureAddress::Mirror, O = TextureAddress::MirrorOnce;

const SamplerCase kSamplerCases[] = {
    {"linear and point, clamped", L, P, C, C, C, C, 32, 16, 32, true},
    {"linear and point, border", L, P, B, B, B, B, 32, 16, 32, true},
    {"border across, clamped down and the other way", L, P, B, C, C, B, 24, 9, 24, true},
    {"point and linear, wrapped and mirrored", P, L, W, W, M, M, 17, 11, 17, true},
    {"mirrored once and mixed", L, L, O, W, C, M, 20, 7, 20, true},
    {"one texel", L, P, C, C, B, B, 1, 1, 1, true},
    {"one row", L, L, C, C, B, C, 40, 1, 40, true},
    {"rows wider than the image", L, P, C, C, C, C, 13, 6, 21, true},
    {"second sampler unbound", L, L, C, C, C, C, 32, 16, 32, false},
};

class EffectJitSamplers : public ::testing::TestWithParam<SamplerCase> {};

TEST_P(EffectJitSamplers, GiveThePlainLoopsWords) {
    const SamplerCase& c = GetParam();
    auto fx = compile(kTwoSamplers);
    ASSERT_TRUE(fx);
    const auto compiled = firstPassProgram(*fx);
    ASSERT_TRUE(compiled);
    ASSERT_EQ(compiled->samplers.size(), 2u);

    auto program = std::make_shared<PixelProgram>(*compiled);
    SamplerState& s0 = program->samplers[0].state;
    SamplerState& s1 = program->samplers[1].state;
    s0.minFilter = s0.magFilter = c.filter0;
    s1.minFilter = s1.magFilter = c.filter1;
    s0.addressU = c.u0;
    s0.addressV = c.v0;
    s1.addressU = c.u1;
    s1.addressV = c.v1;
    s0.borderColor = 0x80FF4020u;
    s1.borderColor = 0x20C0FF10u;
    const PitchedImage a(c.width, c.height, c.pitch), b(c.height + 2, c.width + 1, c.height + 2);
    ASSERT_TRUE(a.view().argb && b.view().argb);
    std::vector<TextureView> views{a.view(), c.secondBound ? b.view() : TextureView{}};
    auto pass = platform::gpu::makePassState(program, {}, views, {});

    // Two chunks and a tail that ends inside a step of eight.
    const Span span = coordinates(2 * platform::gpu::SpanScratch::kLanes + 45, c.width, c.height);
    EXPECT_TRUE(sameWords(shadeBothWays(*pass, span)));
    // Short spans: less than a step, a step of eight or sixteen and a pixel either side, two
    // steps of eight and more, whose last pixels are shaded by a step over pixels already shaded.
    for (int count : {1, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 33, 47})
        EXPECT_TRUE(sameWords(shadeBothWays(*pass, coordinates(count, c.width, c.height))))
            << count << " pixels";
    for (const RowSpan& row : rowSpans(c.width, c.height))
        EXPECT_TRUE(sameWords(shadeBothWays(*pass, row.span))) << "a row span, " << row.name;
    if (nativeCodeExpected()) {
        EXPECT_EQ(platform::gpu::jitFallbackReason(*program), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Jit, EffectJitSamplers, ::testing::ValuesIn(kSamplerCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(EffectJit, SampleEffectsGiveThePlainLoopsWordsAndAllCompile) {
    Image src = noiseImage(64, 48, 7), org = noiseImage(128, 96, 11);
    const Span span = coordinates(3 * 61, 64, 48);
    int programs = 0;
    forEachSampleEffect([&](ShaderEffect& fx, const std::filesystem::path& path) {
        const std::string file = path.filename().string();
        bindSampleTextures(fx, src, org);
        if (auto h = fx.parameterByName("g_time"))
            fx.setFloat(h, 2.75f);
        unsigned passes = 0;
        ASSERT_EQ(fx.begin(&passes, 0), 0) << file;
        for (unsigned p = 0; p < passes; ++p) {
            ASSERT_EQ(fx.beginPass(p), 0) << file;
            const auto pass = fx.activePass();
            if (pass && pass->program) {
                ++programs;
                EXPECT_TRUE(sameWords(shadeBothWays(*pass, span))) << file << " pass " << p;
                EXPECT_TRUE(sameWords(shadeBothWays(*pass, span, false)))
                    << file << " pass " << p << ", no uv1";
                for (const RowSpan& row : rowSpans(64, 48))
                    EXPECT_TRUE(sameWords(shadeBothWays(*pass, row.span)))
                        << file << " pass " << p << ", a row span, " << row.name;
                if (nativeCodeExpected()) {
                    EXPECT_EQ(platform::gpu::jitFallbackReason(*pass->program), "") << file << " pass " << p;
                }
            }
            fx.endPass();
        }
        fx.end();
    });
    EXPECT_GT(programs, 10);
}

// A point read gives each channel's byte / 255 as the interpreter's table holds it, for every
// byte: the texels hold every value in every channel (rotated between channels), and the colour
// is amplified by powers of two chosen so that one unit in the last place of any channel's value
// moves some output byte.
TEST(EffectJit, PointReadsGiveTheTablesValueForEveryByte) {
    constexpr int kWidth = 64, kHeight = 4;
    std::vector<std::uint32_t> texels(kWidth * kHeight);
    for (std::uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = i | ((i + 85) & 255) << 8 | ((i + 170) & 255) << 16 | (255 - i) << 24;
    TextureView view;
    view.argb = texels.data();
    view.width = kWidth;
    view.height = kHeight;
    view.pitchPixels = kWidth;
    // Every texel once, on its centre: one span over all rows, and each row as a row span.
    Span all;
    std::vector<Span> rows(kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const float u = (float(i % kWidth) + 0.5f) / kWidth, v = (float(i / kWidth) + 0.5f) / kHeight;
        for (Span* s : {&all, &rows[std::size_t(i / kWidth)]}) {
            s->u0.push_back(u);
            s->v0.push_back(v);
            s->u1.push_back(0.f);
            s->v1.push_back(0.f);
        }
    }
    for (const char* scale : {"65536.0", "1048576.0", "16777216.0"}) {
        const std::string source = std::string(R"(
texture g_A;
sampler2D S0 = sampler_state { Texture = <g_A>; MinFilter = POINT; MagFilter = POINT; AddressU = CLAMP; AddressV = CLAMP; };
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return frac(tex2D(S0, uv) * )") +
                                   scale + R"(); }
technique T { pass P { PixelShader = compile ps_2_0 PS(); } }
)";
        auto fx = compile(source);
        ASSERT_TRUE(fx) << scale;
        const auto program = firstPassProgram(*fx);
        ASSERT_TRUE(program) << scale;
        auto pass = platform::gpu::makePassState(program, {}, {view}, {});
        EXPECT_TRUE(sameWords(shadeBothWays(*pass, all))) << "scale " << scale;
        for (int y = 0; y < kHeight; ++y)
            EXPECT_TRUE(sameWords(shadeBothWays(*pass, rows[std::size_t(y)])))
                << "scale " << scale << ", row " << y;
    }
}

// Colours that end within a hair of 0..1 are rounded to 8 bits without the clamp (see
// registersNearUnitRange): lerps of texels by a saturated weight and weighted sums, over texels
// of 0 and 255 with weights of 0, 1, a unit in the last place from them, and special values.
const char* const kNearUnit = R"(
sampler2D S0 = sampler_state { MinFilter = POINT; MagFilter = POINT; AddressU = CLAMP; AddressV = CLAMP; };
sampler2D S1 = sampler_state { MinFilter = LINEAR; MagFilter = LINEAR; AddressU = CLAMP; AddressV = CLAMP; };
float4 PS(float2 uv : TEXCOORD0, float2 w : TEXCOORD1) : COLOR0 {
    float4 a = tex2D(S0, uv);
    float4 b = tex2D(S1, uv.yx);
    float4 mixed = lerp(a, b, saturate(w.x));
    float4 twice = lerp(mixed, b.wzyx, saturate(w.y));
    return float4(mixed.r, twice.g, a.b * 0.25 + b.b * 0.75, lerp(b.a, a.r, saturate(w.x + w.y)));
}
technique RenderPost { pass P { PixelShader = compile ps_2_0 PS(); } }
)";

TEST(EffectJit, ColoursNearTheUnitRangeRoundLikeTheClampedOnes) {
    auto fx = compile(kNearUnit);
    ASSERT_TRUE(fx);
    const auto program = firstPassProgram(*fx);
    ASSERT_TRUE(program);
    // Bytes of 0, 255 and their neighbours in every channel.
    const std::uint32_t kinds[] = {0x00000000u, 0xFFFFFFFFu, 0xFF00FF00u,
                                   0x00FF00FFu, 0x01FE01FEu, 0xFE01FE01u};
    std::vector<std::uint32_t> texels(8 * 8);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = kinds[(i * 5 + i / 8) % 6];
    TextureView view;
    view.argb = texels.data();
    view.width = view.height = view.pitchPixels = 8;
    auto pass = platform::gpu::makePassState(program, {}, {view, view}, {});
    const float one = 1.f, zero = 0.f;
    const float weights[] = {0.f,
                             1.f,
                             0.5f,
                             std::nextafter(one, 0.f),
                             std::nextafter(zero, one),
                             1e-7f,
                             std::nextafter(one, 2.f),
                             -0.f,
                             2.f,
                             -1.f,
                             kNaN,
                             kInf,
                             -kInf};
    constexpr int kWeights = int(std::size(weights));
    Span span;
    for (int i = 0; i < kWeights * kWeights * 3; ++i) {
        span.u0.push_back((float(i % 8) + 0.5f) / 8.f);
        span.v0.push_back((float(i / 8 % 8) + 0.25f * float(i % 3)) / 8.f);
        span.u1.push_back(weights[i % kWeights]);
        span.v1.push_back(weights[i / kWeights % kWeights]);
    }
    EXPECT_TRUE(sameWords(shadeBothWays(*pass, span)));
    if (nativeCodeExpected()) {
        EXPECT_EQ(platform::gpu::jitFallbackReason(*program), "");
    }
}

// Every operation the native code has inline or calls out for, fed with ordinary values and with
// -0, +-infinity, NaN and huge values from the second coordinate set.
const char* const kMoreOperations = R"(
float g_Scale = 3.0;
float squeeze(float x) { return saturate(x * 0.1 + 0.5); }
float4 PS(float2 uv : TEXCOORD0, float2 w : TEXCOORD1) : COLOR0 {
    float a = (uv.x - 0.5) * 7.0;
    float b = (uv.y - 0.37) * 5.0;
    float rounding = squeeze(floor(a * 3.1)) + squeeze(ceil(w.x)) * 0.5 + squeeze(floor(w.y)) * 0.25 +
                     squeeze(ceil(b * 1.7)) * 0.125 + squeeze(frac(w.x)) * 0.0625 + squeeze(sign(w.y)) * 0.03125;
    float roots = squeeze(sqrt(abs(a))) + squeeze(rsqrt(abs(b) + 0.01)) * 0.5 + squeeze(sqrt(w.x)) * 0.25 +
                  squeeze(rsqrt(w.y)) * 0.125 + squeeze(sign(a)) * 0.0625;
    float called = squeeze(sin(a * g_Scale)) + squeeze(cos(w.x)) * 0.5 + squeeze(tan(b)) * 0.25 +
                   squeeze(pow(abs(a), b)) * 0.125 + squeeze(exp(b)) * 0.0625 + squeeze(exp2(w.y)) * 0.03125 +
                   squeeze(log(abs(a) + 0.1)) * 0.015625 + squeeze(log2(w.x)) * 0.0078125 +
                   squeeze(fmod(a * 11.0, b)) * 0.00390625 + squeeze(fmod(w.y, w.x)) * 0.001953125;
    float mixed = lerp(a, b, frac(w.x)) + smoothstep(-1.0, 1.0, a) + step(b, w.y) + clamp(w.x, -2.0, b);
    return float4(frac(rounding * 1021.0), frac(roots * 977.0), frac(called * 1009.0), frac(squeeze(mixed) * 4099.0));
}
technique RenderPost { pass P { PixelShader = compile ps_2_0 PS(); } }
)";

TEST(EffectJit, OperationsOnSpecialValuesGiveThePlainLoopsWords) {
    auto fx = compile(kMoreOperations);
    ASSERT_TRUE(fx);
    const float specials[] = {0.f,  -0.f,   1.f,    -1.f,      0.5f,  kInf, -kInf,
                              kNaN, 1e-40f, -3.25f, 8388609.f, -3e9f, 2.5f};
    Span span;
    for (int i = 0; i < 13 * 13 + 5; ++i) {
        span.u0.push_back((i % 61 + 0.3f) / 61.f);
        span.v0.push_back((i % 23 + 0.6f) / 23.f);
        span.u1.push_back(specials[i % 13]);
        span.v1.push_back(specials[(i / 13) % 13]);
    }
    unsigned passes = 0;
    ASSERT_EQ(fx->begin(&passes, 0), 0);
    ASSERT_EQ(fx->beginPass(0), 0);
    const auto pass = fx->activePass();
    EXPECT_TRUE(sameWords(shadeBothWays(*pass, span)));
    // Along one row: the operations on v and on the second set's v (each special value in turn)
    // are worked out once before the native code's loop.
    for (int row = 0; row < 13; ++row) {
        Span along;
        for (int i = 0; i < 2 * platform::gpu::SpanScratch::kLanes + 45; ++i) {
            along.u0.push_back((i % 61 + 0.3f) / 61.f);
            along.v0.push_back((row + 0.6f) / 13.f);
            along.u1.push_back(specials[i % 13]);
            along.v1.push_back(specials[row]);
        }
        EXPECT_TRUE(sameWords(shadeBothWays(*pass, along))) << "along a row, v " << specials[row];
    }
    if (nativeCodeExpected()) {
        EXPECT_EQ(platform::gpu::jitFallbackReason(*pass->program), "");
    }
    fx->endPass();
    fx->end();
}

TEST(EffectJit, AProgramTheCompilerRefusesRunsInterpretedAndSaysWhy) {
    // Copies each pixel's u into one of its uniform registers and shows that: the native code
    // keeps uniforms in a block shared by the whole pass, so it refuses the program.
    auto program = std::make_shared<PixelProgram>();
    program->uniformRegisterCount = 1;
    program->inputBase = 1;
    program->registerCount = 6;
    program->constants.push_back({0, 0.25f});
    platform::gpu::Instruction toUniform;
    toUniform.op = platform::gpu::Op::Mov;
    toUniform.dst = 0;
    toUniform.a = 1;
    program->code.push_back(toUniform);
    platform::gpu::Instruction copy;
    copy.op = platform::gpu::Op::Mov;
    copy.dst = 5;
    copy.a = 0;
    program->code.push_back(copy);
    program->output = {5, 5, 5, 0};
    auto pass = platform::gpu::makePassState(program, {}, {}, {});
    const Span span = coordinates(21, 8, 8);
    EXPECT_TRUE(sameWords(shadeBothWays(*pass, span), false));
    if (nativeCodeExpected()) {
        EXPECT_NE(platform::gpu::jitFallbackReason(*program).find("uniform"), std::string::npos)
            << platform::gpu::jitFallbackReason(*program);
    }
}

TEST(EffectJit, TheSettingSwitchesTheNativeCodeOff) {
    platform::gpu::setJitEnabled(false);
    EXPECT_FALSE(platform::gpu::jitActive());
    platform::gpu::setJitEnabled(true);
    EXPECT_EQ(platform::gpu::jitActive(), nativeCodeExpected());
    platform::gpu::setWideKernels(false);
    EXPECT_FALSE(platform::gpu::jitActive());
    platform::gpu::setWideKernels(true);
}

} // namespace
