// The rasteriser.
//
// Sections:
//   1. Pixel arithmetic      rounding multiply, blend, modulate (scalar and SSE2)
//   2. Span kernels          blend/copy/modulate spans, bilinear fetch, level lerp
//   3. Coverage              spans of a convex polygon on one row (edge functions)
//   4. Sprite command        prepared quads, fast paths (exact copy, axis-aligned, general)
//   4a. Scaled copies        filtered pixels of scaled sprites kept across frames
//   5. Fill command
//   6. Triangle command      pre-transformed triangles, pixel programs, blend states
//   7. Worker pool
#include "platform/gpu/Raster.h"
#include "platform/gpu/RasterThreads.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#define DW_RASTER_SSE2 1
#endif

namespace platform::gpu {

/// What names a scaled sprite's filtered pixels: the texture and its content, the source, the
/// sprite's whole pixel rectangle on the target (its size, before any clipping), its scale and the
/// fractional part of its translation. A sprite moved by whole pixels keeps its key: its pixels
/// sample the same texel positions (what decides them is checked column by column and row by
/// row before kept texels are used, see ScaledCopy).
struct ScaledCopyKey {
    std::uint64_t texture = 0;
    std::uint64_t version = 0;
    Rect src;
    int width = 0;
    int height = 0;
    double a = 0, d = 0, fx = 0, fy = 0;
    bool operator==(const ScaledCopyKey& o) const {
        return texture == o.texture && version == o.version && src == o.src && width == o.width &&
               height == o.height && a == o.a && d == o.d && fx == o.fx && fy == o.fy;
    }
};

/// The states of a row of a ScaledCopy: not filtered, being filtered by the band that claimed it,
/// filtered, filtered with every pixel's alpha 255. A filtered row is never written again.
enum : std::uint8_t { kRowEmpty = 0, kRowFilling = 1, kRowFilled = 2, kRowOpaque = 3 };

/// The filtered (not yet coloured or blended) pixels of one scaled sprite over area, a rectangle
/// in the sprite's own pixels (0, 0 is the top left pixel of its whole rectangle). A pixel's value
/// follows from the texel positions it samples in each level used (16.16 fixed point): the column
/// gives the horizontal ones, the row the vertical ones. The copy records both, and a draw uses a
/// kept row only where its own positions are the same, so the kept pixels are those it would
/// filter to the bit.
struct ScaledCopy {
    ScaledCopyKey key;
    Rect area;
    int width = 0;
    int height = 0;
    /// The levels sampled (1, or 2 when two are mixed).
    int levels = 1;
    std::unique_ptr<std::uint32_t[]> pixels;
    /// levels horizontal positions per column of area (set when the copy is made).
    std::vector<std::int64_t> columns;
    /// levels vertical positions per row, written by the band that fills the row before its state.
    std::unique_ptr<std::int64_t[]> rowAt;
    std::unique_ptr<std::atomic<std::uint8_t>[]> rowState;
    /// Every row filtered (main thread).
    bool complete = false;
    /// Complete, and the longest run of rows [opaqueTop, opaqueBottom) of area whose pixels all
    /// have alpha 255 (empty when there is none).
    int opaqueTop = 0;
    int opaqueBottom = 0;
    std::uint64_t lastUsed = 0;
    /// The last sprite found to sample where the copy's columns do (main thread): its transform
    /// and rectangles, and whether every pixel it draws was in the copy. A sprite drawn the same
    /// way again samples the same positions, and a filtered row is never written again, so that
    /// stays true.
    struct Draw {
        Affine transform;
        Rect bounds;
        Rect whole;
        bool fromCopy = false;
    } lastDraw;
    std::uint32_t* row(int i) const { return pixels.get() + std::size_t(i) * std::size_t(width); }
};

namespace {

constexpr int kChunk = 256;
/// How far ahead and how much of a row a sprite asks for before it draws there.
constexpr int kPrefetchRows = 2;
constexpr int kPrefetchPixels = 128;

// ---- 1. Pixel arithmetic ----------------------------------------------------------------------

/// x * y / 255 rounded to nearest, for x, y in 0..255.
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y) {
    std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

inline std::uint32_t modulatePixel(std::uint32_t p, std::uint32_t c) {
    return (mul255(p >> 24, c >> 24) << 24) | (mul255((p >> 16) & 0xFF, (c >> 16) & 0xFF) << 16) |
           (mul255((p >> 8) & 0xFF, (c >> 8) & 0xFF) << 8) | mul255(p & 0xFF, c & 0xFF);
}

inline std::uint32_t blendPixel(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t a = s >> 24, ia = 255 - a;
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        std::uint32_t t = ((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * ia + 128;
        out |= ((t + (t >> 8)) >> 8) << sh;
    }
    return out;
}

#if DW_RASTER_SSE2
/// (x + 128 + ((x + 128) >> 8)) >> 8 on 16-bit lanes: division by 255, rounded.
inline __m128i div255Epu16(__m128i x) {
    // (t * 257) >> 16 with t = x + 128 equals (t + (t >> 8)) >> 8 for every t below 65536.
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

/// Two pixels unpacked to 16-bit lanes blended over two destination pixels.
inline __m128i blend16(__m128i s, __m128i d) {
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return div255Epu16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, ia)));
}

/// Four pixels blended over four destination pixels.
inline __m128i blend4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = blend16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    __m128i hi = blend16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    return _mm_packus_epi16(lo, hi);
}

/// Four pixels multiplied by a colour given as 16-bit lanes (c16 holds the colour twice).
inline __m128i modulate4(__m128i s, __m128i c16) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = div255Epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), c16));
    __m128i hi = div255Epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), c16));
    return _mm_packus_epi16(lo, hi);
}

inline __m128i colorLanes(Color c) {
    return _mm_unpacklo_epi8(_mm_set1_epi32(int(c)), _mm_setzero_si128());
}

const __m128i kAlphaMask = _mm_set1_epi32(int(0xFF000000u));
#endif

#if DW_RASTER_SSE2 && defined(__x86_64__)
#define DW_RASTER_AVX2 1
#include <immintrin.h>

/// Division by 255 rounded, on 16-bit lanes: (t * 257) >> 16 with t = x + 128 equals
/// (t + (t >> 8)) >> 8 for every t below 65536.
__attribute__((target("avx2"))) inline __m256i div255x16(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

/// How blendSpanModulatedAvx2 multiplies the texels by the colour.
enum class Tint { None, AlphaOnly, Full };

/// Eight texels (lanes off in mask are neither read nor written) multiplied by the colour and
/// blended over dst.
template <Tint kTint>
__attribute__((target("avx2"))) inline void blend8Avx2(std::uint32_t* dst, const std::uint32_t* src,
                                                       __m256i mask, bool whole, __m256i c16,
                                                       __m256i tintAlpha) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    __m256i sv = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src))
                       : _mm256_maskload_epi32(reinterpret_cast<const int*>(src), mask);
    if constexpr (kTint == Tint::Full) {
        const __m256i mlo = div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), c16));
        const __m256i mhi = div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), c16));
        sv = _mm256_packus_epi16(mlo, mhi);
    } else if constexpr (kTint == Tint::AlphaOnly) {
        // Colour channels times 255 stay as they are: only the alpha byte is multiplied, in its
        // 32-bit lane (the product stays below 65536, so the 16-bit arithmetic is the same).
        const __m256i a = div255x16(_mm256_mullo_epi16(_mm256_srli_epi32(sv, 24), tintAlpha));
        sv = _mm256_or_si256(_mm256_andnot_si256(alphaMask, sv), _mm256_slli_epi32(a, 24));
    }
    const __m256i alpha = _mm256_and_si256(sv, alphaMask);
    // Off lanes read as zero: transparent, and never all opaque.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1)
        return; // eight fully transparent texels: nothing changes
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaMask)) == -1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), sv);
        return;
    }
    const __m256i spreadLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1,
                                              3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i spreadHi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1,
                                              11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i slo = _mm256_unpacklo_epi8(sv, zero), shi = _mm256_unpackhi_epi8(sv, zero);
    const __m256i dv = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst))
                             : _mm256_maskload_epi32(reinterpret_cast<const int*>(dst), mask);
    const __m256i dlo = _mm256_unpacklo_epi8(dv, zero), dhi = _mm256_unpackhi_epi8(dv, zero);
    // Each pixel's alpha byte spread over its four 16-bit lanes, straight from the packed pixels.
    const __m256i alo = _mm256_shuffle_epi8(sv, spreadLo), ahi = _mm256_shuffle_epi8(sv, spreadHi);
    // s * a + d * (255 - a) as d * 255 + (s - d) * a: one multiply less. The terms wrap in 16 bits,
    // but the sum lies in 0 .. 65025, so it comes out exact.
    const __m256i rlo = div255x16(_mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(dlo, 8), dlo),
                                                   _mm256_mullo_epi16(_mm256_sub_epi16(slo, dlo), alo)));
    const __m256i rhi = div255x16(_mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(dhi, 8), dhi),
                                                   _mm256_mullo_epi16(_mm256_sub_epi16(shi, dhi), ahi)));
    const __m256i out = _mm256_packus_epi16(rlo, rhi);
    if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), mask, out);
}

template <Tint kTint>
__attribute__((target("avx2"))) void blendSpanAvx2(std::uint32_t* dst, const std::uint32_t* src, int n,
                                                   Color color) {
    const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(color)), _mm256_setzero_si256());
    const __m256i tintAlpha = _mm256_set1_epi32(int(color >> 24));
    const __m256i all = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        blend8Avx2<kTint>(dst + i, src + i, all, true, c16, tintAlpha);
    if (i < n) {
        // The last one to seven pixels through masked loads and stores.
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
        blend8Avx2<kTint>(dst + i, src + i, mask, false, c16, tintAlpha);
    }
}

/// The AVX2 form of blendSpanModulated, the whole span; the caller checked the CPU.
__attribute__((target("avx2"))) void blendSpanModulatedAvx2(std::uint32_t* dst, const std::uint32_t* src,
                                                            int n, Color color) {
    if (color == 0xFFFFFFFFu)
        blendSpanAvx2<Tint::None>(dst, src, n, color);
    else if ((color & 0x00FFFFFFu) == 0x00FFFFFFu)
        blendSpanAvx2<Tint::AlphaOnly>(dst, src, n, color);
    else
        blendSpanAvx2<Tint::Full>(dst, src, n, color);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

/// Division by 255 rounded on 16-bit lanes, as div255x16.
__attribute__((target("avx512f,avx512bw"))) inline __m512i div255x32(__m512i x) {
    return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(128)), _mm512_set1_epi16(257));
}

/// blend8Avx2 on sixteen texels, lanes off in mask neither read nor written.
template <Tint kTint>
__attribute__((target("avx512f,avx512bw"))) inline void
blend16Avx512(std::uint32_t* dst, const std::uint32_t* src, __mmask16 mask, __m512i c16, __m512i tintAlpha) {
    // The shifts, the and-not and the broadcast below are the zero-masked forms with every lane on:
    // the same values as the plain forms, whose undefined source register GCC 12 reports as
    // maybe uninitialized.
    constexpr __mmask16 kAll = 0xFFFF;
    const __m512i zero = _mm512_setzero_si512();
    const __m512i alphaMask = _mm512_set1_epi32(int(0xFF000000u));
    __m512i sv = _mm512_maskz_loadu_epi32(mask, src);
    if constexpr (kTint == Tint::Full) {
        const __m512i mlo = div255x32(_mm512_mullo_epi16(_mm512_unpacklo_epi8(sv, zero), c16));
        const __m512i mhi = div255x32(_mm512_mullo_epi16(_mm512_unpackhi_epi8(sv, zero), c16));
        sv = _mm512_packus_epi16(mlo, mhi);
    } else if constexpr (kTint == Tint::AlphaOnly) {
        const __m512i a = div255x32(_mm512_mullo_epi16(_mm512_maskz_srli_epi32(kAll, sv, 24), tintAlpha));
        sv = _mm512_or_si512(_mm512_maskz_andnot_epi32(kAll, alphaMask, sv),
                             _mm512_maskz_slli_epi32(kAll, a, 24));
    }
    // Off lanes read as zero: transparent, and never opaque.
    if (_mm512_test_epi32_mask(sv, alphaMask) == 0)
        return; // sixteen fully transparent texels: nothing changes
    if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(sv, alphaMask), alphaMask) == 0xFFFF) {
        _mm512_storeu_si512(dst, sv);
        return;
    }
    const __m512i spreadLo = _mm512_maskz_broadcast_i32x4(
        kAll, _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
    const __m512i spreadHi = _mm512_maskz_broadcast_i32x4(
        kAll, _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));
    const __m512i slo = _mm512_unpacklo_epi8(sv, zero), shi = _mm512_unpackhi_epi8(sv, zero);
    const __m512i dv = _mm512_maskz_loadu_epi32(mask, dst);
    const __m512i dlo = _mm512_unpacklo_epi8(dv, zero), dhi = _mm512_unpackhi_epi8(dv, zero);
    const __m512i alo = _mm512_shuffle_epi8(sv, spreadLo), ahi = _mm512_shuffle_epi8(sv, spreadHi);
    // d * 255 + (s - d) * a, exact in 16 bits as in blend8Avx2.
    const __m512i rlo = div255x32(_mm512_add_epi16(_mm512_sub_epi16(_mm512_slli_epi16(dlo, 8), dlo),
                                                   _mm512_mullo_epi16(_mm512_sub_epi16(slo, dlo), alo)));
    const __m512i rhi = div255x32(_mm512_add_epi16(_mm512_sub_epi16(_mm512_slli_epi16(dhi, 8), dhi),
                                                   _mm512_mullo_epi16(_mm512_sub_epi16(shi, dhi), ahi)));
    _mm512_mask_storeu_epi32(dst, mask, _mm512_packus_epi16(rlo, rhi));
}

template <Tint kTint>
__attribute__((target("avx512f,avx512bw"))) void blendSpanAvx512(std::uint32_t* dst, const std::uint32_t* src,
                                                                 int n, Color color) {
    const __m512i c16 = _mm512_unpacklo_epi8(_mm512_set1_epi32(int(color)), _mm512_setzero_si512());
    const __m512i tintAlpha = _mm512_set1_epi32(int(color >> 24));
    int i = 0;
    for (; i + 16 <= n; i += 16)
        blend16Avx512<kTint>(dst + i, src + i, 0xFFFF, c16, tintAlpha);
    if (i < n)
        blend16Avx512<kTint>(dst + i, src + i, __mmask16((1u << (n - i)) - 1u), c16, tintAlpha);
}

/// The AVX-512 form of blendSpanModulated; the caller checked the CPU.
__attribute__((target("avx512f,avx512bw"))) void
blendSpanModulatedAvx512(std::uint32_t* dst, const std::uint32_t* src, int n, Color color) {
    if (color == 0xFFFFFFFFu)
        blendSpanAvx512<Tint::None>(dst, src, n, color);
    else if ((color & 0x00FFFFFFu) == 0x00FFFFFFu)
        blendSpanAvx512<Tint::AlphaOnly>(dst, src, n, color);
    else
        blendSpanAvx512<Tint::Full>(dst, src, n, color);
}

/// fillSpan's pattern fill, 32-byte stores to aligned addresses; the caller checked the CPU.
__attribute__((target("avx2"))) void fillSpanAvx2(std::uint32_t* dst, std::size_t n, Color color) {
    while (n > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 31) != 0) {
        *dst++ = color;
        --n;
    }
    const __m256i v = _mm256_set1_epi32(int(color));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i* p = reinterpret_cast<__m256i*>(dst + i);
        _mm256_store_si256(p, v);
        _mm256_store_si256(p + 1, v);
        _mm256_store_si256(p + 2, v);
        _mm256_store_si256(p + 3, v);
    }
    for (; i + 8 <= n; i += 8)
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), v);
    for (; i < n; ++i)
        dst[i] = color;
}

/// rows rows of n pixels (8 <= n < kNarrowFill) pitch pixels apart set to color, without a call or
/// an alignment step a row: a row's last eight pixels are stored over those before them (the same
/// colour), so every row takes ceil(n / 8) unaligned stores.
__attribute__((target("avx2"))) void fillNarrowRowsAvx2(std::uint32_t* first, std::ptrdiff_t pitch, int n,
                                                        int rows, Color color) {
    const __m256i v = _mm256_set1_epi32(int(color));
    for (int y = 0; y < rows; ++y, first += pitch) {
        int i = 0;
        for (; i + 8 < n; i += 8)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(first + i), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(first + n - 8), v);
    }
}
#endif

/// Pixels [left, right) of rows [top, bottom) set to color.
struct FillPiece {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    Color color = 0;
};

#if DW_RASTER_AVX2
/// Rows [y0, y1) of the target, each given the pieces that hold it in their order (later ones
/// over earlier ones); the caller checked the CPU.
__attribute__((target("avx2"))) void fillPiecesByRowsAvx2(const RasterTarget& target, int y0, int y1,
                                                          const FillPiece* pieces, int count) {
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = target.row(y);
        for (int i = 0; i < count; ++i) {
            const FillPiece& p = pieces[i];
            if (y < p.top || y >= p.bottom)
                continue;
            std::uint32_t* dst = row + p.left;
            const int n = p.right - p.left;
            if (n < 8) {
                for (int j = 0; j < n; ++j)
                    dst[j] = p.color;
                continue;
            }
            // The last eight pixels are stored over those before them (the same colour).
            const __m256i v = _mm256_set1_epi32(int(p.color));
            int j = 0;
            for (; j + 8 < n; j += 8)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), v);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 8), v);
        }
    }
}
#endif

/// Rows narrower than this are filled by fillNarrowRowsAvx2 (wider ones pay fillSpan's alignment
/// step once a row, which their stores outweigh).
constexpr int kNarrowFill = 128;

// ---- 2. Span kernels --------------------------------------------------------------------------

BlendKernel widestBlendKernel() {
#if DW_RASTER_AVX2
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return BlendKernel::Avx512;
    if (kHasAvx2)
        return BlendKernel::Avx2;
#endif
    return BlendKernel::Sse2;
}

/// The kernel blendSpanModulated runs (limitBlendKernel).
std::atomic<BlendKernel> blendKernel{widestBlendKernel()};

/// dst = blend(modulate(src, color)); src and dst may not overlap. color 0xFFFFFFFF skips the
/// multiply.
void blendSpanModulated(std::uint32_t* dst, const std::uint32_t* src, int n, Color color) {
    int i = 0;
    const bool mod = color != 0xFFFFFFFFu;
#if DW_RASTER_AVX2
    const BlendKernel kernel = blendKernel.load(std::memory_order_relaxed);
    if (kernel == BlendKernel::Avx512) {
        blendSpanModulatedAvx512(dst, src, n, color);
        return;
    }
    if (kernel == BlendKernel::Avx2) {
        blendSpanModulatedAvx2(dst, src, n, color);
        return;
    }
#endif
#if DW_RASTER_SSE2
    const __m128i c16 = colorLanes(color);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (mod)
            s = modulate4(s, c16);
        const __m128i alpha = _mm_and_si128(s, kAlphaMask);
        const int zeroMask = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero));
        if (zeroMask == 0xFFFF)
            continue; // four fully transparent texels: nothing changes
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, kAlphaMask)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), blend4(s, d));
    }
#endif
    for (; i < n; ++i) {
        std::uint32_t s = mod ? modulatePixel(src[i], color) : src[i];
        const std::uint32_t a = s >> 24;
        if (a == 0)
            continue;
        dst[i] = a == 255 ? s : blendPixel(s, dst[i]);
    }
}

/// dst = modulate(src, color) (a copy without blending).
void copySpanModulated(std::uint32_t* dst, const std::uint32_t* src, int n, Color color) {
    if (color == 0xFFFFFFFFu) {
        std::memcpy(dst, src, std::size_t(n) * 4);
        return;
    }
    int i = 0;
#if DW_RASTER_SSE2
    const __m128i c16 = colorLanes(color);
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), modulate4(s, c16));
    }
#endif
    for (; i < n; ++i)
        dst[i] = modulatePixel(src[i], color);
}

/// A level of a texture as the samplers see it.
struct LevelView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

inline int clampi(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

/// Bilinear sample of the four texels c00 c01 (row 0) c10 c11 (row 1) with 8-bit fractions.
inline std::uint32_t bilerp(std::uint32_t c00, std::uint32_t c01, std::uint32_t c10, std::uint32_t c11,
                            std::uint32_t fx, std::uint32_t fy) {
#if DW_RASTER_SSE2
    const __m128i zero = _mm_setzero_si128();
    __m128i top =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c00)), _mm_cvtsi32_si128(int(c01))), zero);
    __m128i bot =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c10)), _mm_cvtsi32_si128(int(c11))), zero);
    __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(short(256 - fy))),
                                             _mm_mullo_epi16(bot, _mm_set1_epi16(short(fy)))),
                               8);
    const __m128i wx = _mm_set_epi16(short(fx), short(fx), short(fx), short(fx), short(256 - fx),
                                     short(256 - fx), short(256 - fx), short(256 - fx));
    __m128i h = _mm_mullo_epi16(v, wx);
    h = _mm_add_epi16(h, _mm_srli_si128(h, 8));
    h = _mm_srli_epi16(_mm_add_epi16(h, _mm_set1_epi16(128)), 8);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(h, h)));
#else
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const std::uint32_t t = (((c00 >> sh) & 0xFF) * (256 - fy) + ((c10 >> sh) & 0xFF) * fy) >> 8;
        const std::uint32_t b = (((c01 >> sh) & 0xFF) * (256 - fy) + ((c11 >> sh) & 0xFF) * fy) >> 8;
        out |= ((t * (256 - fx) + b * fx + 128) >> 8) << sh;
    }
    return out;
#endif
}

#if DW_RASTER_SSE2
/// Horizontal weights by 8-bit fraction f: 256 - f in the low four 16-bit lanes, f in the high four.
struct PairWeights {
    alignas(16) std::uint16_t w[256][8];
    PairWeights() {
        for (int f = 0; f < 256; ++f)
            for (int k = 0; k < 8; ++k)
                w[f][k] = std::uint16_t(k < 4 ? 256 - f : f);
    }
};
const PairWeights kPairWeights;

#if DW_RASTER_AVX2
/// The second step of fetchBilinearRowMagnified four pixels at a time (two in each half of a
/// register); returns the first pixel left undone. The caller checked the CPU.
__attribute__((target("avx2"))) int mixNeighboursAvx2(const std::uint16_t* mixed, std::int64_t local,
                                                      std::int64_t dU, int n, std::uint32_t* out) {
    const __m256i k128 = _mm256_set1_epi16(128);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    auto pair = [&](const void* lo, const void* hi) __attribute__((target("avx2"))) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(lo))),
            _mm_loadu_si128(static_cast<const __m128i*>(hi)), 1);
    };
    int i = 0;
    for (; i + 4 <= n; i += 4, local += 4 * dU) {
        const std::int64_t l0 = local, l1 = local + dU, l2 = local + 2 * dU, l3 = local + 3 * dU;
        const __m256i p01 = pair(mixed + 4 * (l0 >> 16), mixed + 4 * (l1 >> 16));
        const __m256i p23 = pair(mixed + 4 * (l2 >> 16), mixed + 4 * (l3 >> 16));
        const __m256i w01 = pair(kPairWeights.w[(l0 >> 8) & 0xFF], kPairWeights.w[(l1 >> 8) & 0xFF]);
        const __m256i w23 = pair(kPairWeights.w[(l2 >> 8) & 0xFF], kPairWeights.w[(l3 >> 8) & 0xFF]);
        __m256i h01 = _mm256_mullo_epi16(p01, w01), h23 = _mm256_mullo_epi16(p23, w23);
        h01 = _mm256_add_epi16(h01, _mm256_bsrli_epi128(h01, 8));
        h23 = _mm256_add_epi16(h23, _mm256_bsrli_epi128(h23, 8));
        // Low half: pixels 0 and 2, high half: pixels 1 and 3; put them back in order.
        const __m256i h = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(h01, h23), k128), 8);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(h, h), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
    return i;
}
#endif

/// fetchBilinearRow for spans that step at most one texel a pixel (magnified or unscaled) with
/// every texel inside: the two rows are mixed once per texel into 16-bit channels, then each
/// pixel mixes its two neighbours from that row. The same arithmetic as the pairwise loop.
void fetchBilinearRowMagnified(const std::uint32_t* r0, const std::uint32_t* r1, std::int64_t U,
                               std::int64_t dU, std::uint32_t fy, int n, std::uint32_t* out) {
    const int first = int(U >> 16);
    const int count = int((U + dU * (n - 1)) >> 16) - first + 2; // texels read, the last's right one included
    alignas(16) std::uint16_t mixed[(kChunk + 4) * 4];
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy0 = _mm_set1_epi16(short(256 - fy)), wy1 = _mm_set1_epi16(short(fy));
    int t = 0;
    for (; t + 2 <= count; t += 2) {
        const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + first + t));
        const __m128i bot = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + first + t));
        const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), wy0),
                                                       _mm_mullo_epi16(_mm_unpacklo_epi8(bot, zero), wy1)),
                                         8);
        _mm_store_si128(reinterpret_cast<__m128i*>(mixed + 4 * t), v);
    }
    for (; t < count; ++t) {
        const std::uint32_t a = r0[first + t], c = r1[first + t];
        for (int k = 0; k < 4; ++k)
            mixed[4 * t + k] =
                std::uint16_t((((a >> (8 * k)) & 0xFF) * (256 - fy) + ((c >> (8 * k)) & 0xFF) * fy) >> 8);
    }
    const __m128i k128 = _mm_set1_epi16(128);
    std::int64_t local = U - (std::int64_t(first) << 16);
    int i = 0;
#if DW_RASTER_AVX2
    if (kHasAvx2) {
        i = mixNeighboursAvx2(mixed, local, dU, n, out);
        local += dU * i;
    }
#endif
    for (; i + 2 <= n; i += 2, local += 2 * dU) {
        const std::int64_t la = local, lb = local + dU;
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mixed + 4 * (la >> 16)));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mixed + 4 * (lb >> 16)));
        __m128i ha = _mm_mullo_epi16(
            pa, _mm_load_si128(reinterpret_cast<const __m128i*>(kPairWeights.w[(la >> 8) & 0xFF])));
        __m128i hb = _mm_mullo_epi16(
            pb, _mm_load_si128(reinterpret_cast<const __m128i*>(kPairWeights.w[(lb >> 8) & 0xFF])));
        ha = _mm_add_epi16(ha, _mm_srli_si128(ha, 8));
        hb = _mm_add_epi16(hb, _mm_srli_si128(hb, 8));
        const __m128i h = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(ha, hb), k128), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(h, h));
    }
    for (; i < n; ++i, local += dU) {
        const std::uint16_t* p = mixed + 4 * (local >> 16);
        const std::uint32_t f = std::uint32_t(local >> 8) & 0xFF;
        std::uint32_t c = 0;
        for (int k = 0; k < 4; ++k)
            c |= ((p[k] * (256 - f) + p[4 + k] * f + 128) >> 8) << (8 * k);
        out[i] = c;
    }
}
#endif

#if DW_RASTER_SSE2
/// fetchBilinearRow for spans whose pixels all read both texels of each row inside the image.
void fetchBilinearRowInside(const std::uint32_t* r0, const std::uint32_t* r1, std::int64_t U, std::int64_t dU,
                            std::uint32_t fy, int n, std::uint32_t* out) {
    if (dU >= 0 && dU <= 65536 && n <= kChunk) {
        fetchBilinearRowMagnified(r0, r1, U, dU, fy, n, out);
        return;
    }
    // Every pixel reads two adjacent texels of each row: load them as pairs.
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy0 = _mm_set1_epi16(short(256 - fy)), wy1 = _mm_set1_epi16(short(fy));
    const __m128i k128 = _mm_set1_epi16(128);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const int ia = int(U >> 16), ib = int((U + dU) >> 16);
        const int fa = int(U >> 8) & 0xFF, fb = int((U + dU) >> 8) & 0xFF;
        U += 2 * dU;
        // Rows 0 and 1 of pixel a in one register, of pixel b in another.
        const __m128i ta = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + ia));
        const __m128i ba = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + ia));
        const __m128i tb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + ib));
        const __m128i bb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + ib));
        __m128i va = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(ta, zero), wy0),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(ba, zero), wy1));
        __m128i vb = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(tb, zero), wy0),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(bb, zero), wy1));
        va = _mm_srli_epi16(va, 8);
        vb = _mm_srli_epi16(vb, 8);
        // va = [a0 | a1], vb = [b0 | b1]: regroup to [a0 | b0] and [a1 | b1].
        const __m128i left = _mm_unpacklo_epi64(va, vb), right = _mm_unpackhi_epi64(va, vb);
        const __m128i wr = _mm_set_epi16(short(fb), short(fb), short(fb), short(fb), short(fa), short(fa),
                                         short(fa), short(fa));
        const __m128i wl = _mm_sub_epi16(_mm_set1_epi16(256), wr);
        __m128i h = _mm_add_epi16(_mm_mullo_epi16(left, wl), _mm_mullo_epi16(right, wr));
        h = _mm_srli_epi16(_mm_add_epi16(h, k128), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(h, h));
    }
    for (; i < n; ++i, U += dU) {
        const int ix = int(U >> 16);
        out[i] = bilerp(r0[ix], r0[ix + 1], r1[ix], r1[ix + 1], std::uint32_t(U >> 8) & 0xFF, fy);
    }
}
#endif

/// Bilinear samples along a row of constant v (axis-aligned sprites). U and dU are texel
/// positions minus 0.5 in 16.16 fixed point; rows y0, y1 and the weight fy are fixed.
void fetchBilinearRow(const LevelView& lv, std::int64_t U, std::int64_t dU, int y0, int y1, std::uint32_t fy,
                      int n, std::uint32_t* out) {
    const std::uint32_t* r0 = lv.pixels + std::size_t(y0) * std::size_t(lv.width);
    const std::uint32_t* r1 = lv.pixels + std::size_t(y1) * std::size_t(lv.width);
    const int maxX = lv.width - 1;
    // The pixels whose two texels lie inside form one run (U moves steadily); only the pixels
    // before and after it need their texels clamped to the edge.
    int begin = 0, end = n;
#if DW_RASTER_SSE2
    auto inside = [&](int i) {
        const std::int64_t u = U + dU * i;
        return u >= 0 && (u >> 16) + 1 <= maxX;
    };
    while (begin < end && !inside(begin))
        ++begin;
    while (end > begin && !inside(end - 1))
        --end;
    if (end > begin)
        fetchBilinearRowInside(r0, r1, U + dU * begin, dU, fy, end - begin, out + begin);
#else
    end = 0;
#endif
    auto clamped = [&](int i) {
        const std::int64_t u = U + dU * i;
        const int ix = int(u >> 16);
        const std::uint32_t fx = std::uint32_t(u >> 8) & 0xFF;
        const int x0 = clampi(ix, 0, maxX), x1 = clampi(ix + 1, 0, maxX);
        out[i] = bilerp(r0[x0], r0[x1], r1[x0], r1[x1], fx, fy);
    };
    for (int i = 0; i < begin; ++i)
        clamped(i);
    for (int i = std::max(end, begin); i < n; ++i)
        clamped(i);
}

/// The bilinear sample of a level at texel position (u, v) minus 0.5 (16.16 fixed point), the
/// texels outside clamped to the edge.
std::uint32_t bilinearClamped(const LevelView& lv, std::int64_t u, std::int64_t v) {
    const int maxX = lv.width - 1, maxY = lv.height - 1;
    const std::size_t w = std::size_t(lv.width);
    const int ix = int(u >> 16), iy = int(v >> 16);
    const std::uint32_t fx = std::uint32_t(u >> 8) & 0xFF, fy = std::uint32_t(v >> 8) & 0xFF;
    const int x0 = clampi(ix, 0, maxX), x1 = clampi(ix + 1, 0, maxX);
    const std::uint32_t* r0 = lv.pixels + std::size_t(clampi(iy, 0, maxY)) * w;
    const std::uint32_t* r1 = lv.pixels + std::size_t(clampi(iy + 1, 0, maxY)) * w;
    return bilerp(r0[x0], r0[x1], r1[x0], r1[x1], fx, fy);
}

#if DW_RASTER_AVX2
/// fetchBilinear eight pixels at a time: the four texels of each pixel gathered, those outside
/// the image clamped to its edge as bilinearClamped has them, then bilerp's arithmetic on 16-bit
/// channels (pixels 0, 1, 4 and 5 in the low halves of the unpacked registers, 2, 3, 6 and 7 in
/// the high ones, as the byte unpacks and the final pack have them). Positions are worked out in
/// 32 bits: a group of eight whose positions lie beyond that is sampled one pixel at a time.
/// The last one to seven pixels are a group of eight too, of which only they are stored. Returns
/// the first pixel left undone. The caller checked the CPU.
__attribute__((target("avx2"))) int fetchBilinearGatherAvx2(const LevelView& lv, std::int64_t U,
                                                            std::int64_t V, std::int64_t dU, std::int64_t dV,
                                                            int n, std::uint32_t* out) {
    // Texel indices fit in 32 bits too.
    if (std::int64_t(lv.width) * lv.height >= (std::int64_t(1) << 31))
        return 0;
    constexpr std::int64_t kReach = std::int64_t(1) << 30;
    auto near = [](std::int64_t x) { return x > -kReach && x < kReach; };
    const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128), k256 = _mm256_set1_epi16(256);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), byte = _mm256_set1_epi32(0xFF);
    const __m256i width = _mm256_set1_epi32(lv.width), one = _mm256_set1_epi32(1);
    const __m256i maxX = _mm256_set1_epi32(lv.width - 1), maxY = _mm256_set1_epi32(lv.height - 1);
    const __m256i du = _mm256_mullo_epi32(_mm256_set1_epi32(int(std::uint32_t(dU))), lanes);
    const __m256i dv = _mm256_mullo_epi32(_mm256_set1_epi32(int(std::uint32_t(dV))), lanes);
    const int* texels = reinterpret_cast<const int*>(lv.pixels);
    auto clamp = [&](__m256i x, __m256i hi) __attribute__((target("avx2"))) {
        return _mm256_min_epi32(_mm256_max_epi32(x, zero), hi);
    };
    // A weight per pixel as four 16-bit channels, laid out as a pixel's unpacked bytes.
    auto spread = [&](__m256i f, __m256i & lo, __m256i & hi) __attribute__((target("avx2"))) {
        const __m256i f16 = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
        lo = _mm256_unpacklo_epi32(f16, f16);
        hi = _mm256_unpackhi_epi32(f16, f16);
    };
    // (a * (256 - w) + b * w) on 16-bit channels.
    auto mix = [&](__m256i a, __m256i b, __m256i w) __attribute__((target("avx2"))) {
        return _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(k256, w)), _mm256_mullo_epi16(b, w));
    };
    int i = 0;
    // The last one to seven pixels as a group of eight too, of which only they are stored: the
    // lanes beyond read clamped texels inside the image like the others.
    for (; i < n; i += 8) {
        const bool whole = i + 8 <= n;
        const std::int64_t u0 = U + dU * i, v0 = V + dV * i;
        // Positions move steadily, so the first and the last bound those between.
        if (!near(u0) || !near(v0) || !near(u0 + dU * 7) || !near(v0 + dV * 7)) {
            if (!whole)
                break;
            for (int k = 0; k < 8; ++k)
                out[i + k] = bilinearClamped(lv, u0 + dU * k, v0 + dV * k);
            continue;
        }
        const __m256i u = _mm256_add_epi32(_mm256_set1_epi32(int(std::uint32_t(u0))), du);
        const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(int(std::uint32_t(v0))), dv);
        const __m256i ix = _mm256_srai_epi32(u, 16), iy = _mm256_srai_epi32(v, 16);
        const __m256i x0 = clamp(ix, maxX), x1 = clamp(_mm256_add_epi32(ix, one), maxX);
        const __m256i row0 = _mm256_mullo_epi32(clamp(iy, maxY), width);
        const __m256i row1 = _mm256_mullo_epi32(clamp(_mm256_add_epi32(iy, one), maxY), width);
        const __m256i c00 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row0, x0), 4);
        const __m256i c01 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row0, x1), 4);
        const __m256i c10 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row1, x0), 4);
        const __m256i c11 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row1, x1), 4);
        __m256i fxLo, fxHi, fyLo, fyHi;
        spread(_mm256_and_si256(_mm256_srli_epi32(u, 8), byte), fxLo, fxHi);
        spread(_mm256_and_si256(_mm256_srli_epi32(v, 8), byte), fyLo, fyHi);
        const __m256i l0 =
            _mm256_srli_epi16(mix(_mm256_unpacklo_epi8(c00, zero), _mm256_unpacklo_epi8(c10, zero), fyLo), 8);
        const __m256i r0 =
            _mm256_srli_epi16(mix(_mm256_unpacklo_epi8(c01, zero), _mm256_unpacklo_epi8(c11, zero), fyLo), 8);
        const __m256i l1 =
            _mm256_srli_epi16(mix(_mm256_unpackhi_epi8(c00, zero), _mm256_unpackhi_epi8(c10, zero), fyHi), 8);
        const __m256i r1 =
            _mm256_srli_epi16(mix(_mm256_unpackhi_epi8(c01, zero), _mm256_unpackhi_epi8(c11, zero), fyHi), 8);
        const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(mix(l0, r0, fxLo), k128), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(mix(l1, r1, fxHi), k128), 8);
        if (whole)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
        else
            _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i),
                                   _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes),
                                   _mm256_packus_epi16(lo, hi));
    }
    return std::min(i, n);
}
#endif

/// Bilinear samples along any direction (rotated sprites), with bilerp's arithmetic: groups of
/// eight gathered where the processor has AVX2, then pairs whose texels lie inside the image, the
/// rest one pixel at a time.
void fetchBilinear(const LevelView& lv, std::int64_t U, std::int64_t V, std::int64_t dU, std::int64_t dV,
                   int n, std::uint32_t* out) {
    const int maxX = lv.width - 1, maxY = lv.height - 1;
    const std::size_t w = std::size_t(lv.width);
    auto clamped = [&](int i, std::int64_t u, std::int64_t v) { out[i] = bilinearClamped(lv, u, v); };
    int i = 0;
#if DW_RASTER_AVX2
    if (blendKernel.load(std::memory_order_relaxed) != BlendKernel::Sse2)
        i = fetchBilinearGatherAvx2(lv, U, V, dU, dV, n, out); // groups of eight; the rest below
#endif
#if DW_RASTER_SSE2
    auto inside = [&](std::int64_t u, std::int64_t v) {
        return u >= 0 && v >= 0 && (u >> 16) + 1 <= maxX && (v >> 16) + 1 <= maxY;
    };
    const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128), k256 = _mm_set1_epi16(256);
    // The two rows of a pixel's texel pair mixed by its vertical weight, in 16-bit channels.
    auto column = [&](std::int64_t u, std::int64_t v) {
        const std::uint32_t* r0 = lv.pixels + std::size_t(v >> 16) * w + std::size_t(u >> 16);
        const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero);
        const __m128i bot =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + w)), zero);
        const int fy = int(v >> 8) & 0xFF;
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(short(256 - fy))),
                                            _mm_mullo_epi16(bot, _mm_set1_epi16(short(fy)))),
                              8);
    };
    for (; i + 2 <= n; i += 2) {
        const std::int64_t ua = U + dU * i, va = V + dV * i, ub = ua + dU, vb = va + dV;
        if (!inside(ua, va) || !inside(ub, vb)) {
            clamped(i, ua, va);
            clamped(i + 1, ub, vb);
            continue;
        }
        const __m128i a = column(ua, va), b = column(ub, vb);
        // a = [a left | a right], b likewise: regroup to [a left | b left] and [a right | b right].
        const __m128i left = _mm_unpacklo_epi64(a, b), right = _mm_unpackhi_epi64(a, b);
        const short fa = short((ua >> 8) & 0xFF), fb = short((ub >> 8) & 0xFF);
        const __m128i wr = _mm_set_epi16(fb, fb, fb, fb, fa, fa, fa, fa);
        const __m128i wl = _mm_sub_epi16(k256, wr);
        __m128i h = _mm_add_epi16(_mm_mullo_epi16(left, wl), _mm_mullo_epi16(right, wr));
        h = _mm_srli_epi16(_mm_add_epi16(h, k128), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(h, h));
    }
#endif
    for (; i < n; ++i)
        clamped(i, U + dU * i, V + dV * i);
}

/// a = a + (b - a) * w / 256 per channel (linear between two mip levels).
void lerpSpan(std::uint32_t* a, const std::uint32_t* b, int n, std::uint32_t w) {
    for (int i = 0; i < n; ++i)
        a[i] = bilerp(a[i], b[i], a[i], b[i], w, 0);
}

/// A general blend: out = src * f(src) + dst * g(dst), per channel, saturated.
std::uint32_t blendFactor(BlendFactor f, std::uint32_t s, std::uint32_t d, int sh) {
    switch (f) {
    case BlendFactor::Zero:
        return 0;
    case BlendFactor::One:
        return 255;
    case BlendFactor::SrcColor:
        return (s >> sh) & 0xFF;
    case BlendFactor::InvSrcColor:
        return 255 - ((s >> sh) & 0xFF);
    case BlendFactor::SrcAlpha:
        return s >> 24;
    case BlendFactor::InvSrcAlpha:
        return 255 - (s >> 24);
    case BlendFactor::DestAlpha:
        return d >> 24;
    case BlendFactor::InvDestAlpha:
        return 255 - (d >> 24);
    case BlendFactor::DestColor:
        return (d >> sh) & 0xFF;
    case BlendFactor::InvDestColor:
        return 255 - ((d >> sh) & 0xFF);
    case BlendFactor::SrcAlphaSat:
        return std::min(s >> 24, 255 - (d >> 24));
    }
    return 0;
}

/// Whether writing with this blend state sets the target pixel to the source pixel.
bool isPlainCopy(const BlendState& bs) {
    return !bs.enabled || (bs.src == BlendFactor::One && bs.dest == BlendFactor::Zero);
}

void writeSpan(std::uint32_t* dst, const std::uint32_t* src, int n, const BlendState& bs) {
    if (isPlainCopy(bs)) {
        std::memcpy(dst, src, std::size_t(n) * 4);
        return;
    }
    if (bs.src == BlendFactor::SrcAlpha && bs.dest == BlendFactor::InvSrcAlpha) {
        blendSpanModulated(dst, src, n, 0xFFFFFFFFu);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const std::uint32_t s = src[i], d = dst[i];
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
            const std::uint32_t v = mul255((s >> sh) & 0xFF, blendFactor(bs.src, s, d, sh)) +
                                    mul255((d >> sh) & 0xFF, blendFactor(bs.dest, s, d, sh));
            out |= std::min(v, 255u) << sh;
        }
        dst[i] = out;
    }
}

// ---- 3. Coverage ------------------------------------------------------------------------------

/// A half-plane a*x + b*y + c > 0, or >= 0 when inclusive.
struct Edge {
    double a = 0, b = 0, c = 0;
    bool inclusive = false;
};

/// The pixels x0 <= px < x1 whose sample point (px + xoff, sy) lies inside every edge.
bool spanOf(const Edge* e, int n, double sy, double xoff, int& x0, int& x1) {
    int ilo = std::numeric_limits<int>::min() / 2, ihi = std::numeric_limits<int>::max() / 2;
    for (int i = 0; i < n; ++i) {
        const double k = e[i].b * sy + e[i].c + e[i].a * xoff;
        if (e[i].a == 0) {
            if (!(k > 0 || (e[i].inclusive && k == 0)))
                return false;
            continue;
        }
        const double t = -k / e[i].a;
        if (t > 1e9 || t < -1e9) {
            // Far outside the target: the edge either covers the whole row or nothing.
            const bool allInside = (e[i].a > 0) == (t < 0);
            if (!allInside)
                return false;
            continue;
        }
        if (e[i].a > 0) {
            const int v = e[i].inclusive ? int(std::ceil(t)) : int(std::floor(t)) + 1;
            ilo = std::max(ilo, v);
        } else {
            const int v = e[i].inclusive ? int(std::floor(t)) + 1 : int(std::ceil(t));
            ihi = std::min(ihi, v);
        }
    }
    x0 = ilo;
    x1 = ihi;
    return x0 < x1;
}

/// The edge a->b of a polygon whose inside is on the side where the edge function is positive
/// (orientation sign s = +1 or -1), inclusive for top and left edges.
Edge makeEdge(double xa, double ya, double xb, double yb, double s) {
    Edge e;
    e.a = (yb - ya) * s;
    e.b = -(xb - xa) * s;
    e.c = -(xa * e.a + ya * e.b);
    // Left edge: inside grows to the right (a > 0); top edge: horizontal, inside below (b > 0).
    e.inclusive = e.a > 0 || (e.a == 0 && e.b > 0);
    return e;
}

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

int floorClamp(double v) {
    return int(std::floor(std::clamp(v, -1e9, 1e9)));
}
int ceilClamp(double v) {
    return int(std::ceil(std::clamp(v, -1e9, 1e9)));
}

// ---- 4. Sprite command ------------------------------------------------------------------------

struct PreparedSprite {
    Rect bounds;
    Rect whole;                 // axis-aligned: the pixels of the whole sprite, before clipping
    ScaledCopy* copy = nullptr; // kept filtered pixels (the command holds the copy) whose columns
                                // sample the texels this sprite's do
    bool fromCopy = false;      // every pixel drawn is in the copy, filtered already
    bool opaque = false;        // Exact and blended, its texels and colour of alpha 255: copied
    int keptRows = 0;           // of its rows, those the copy holds filtered
    Edge edges[4];
    Affine inverse; // target edge coordinates -> quad local pixels
    Rect src;
    enum class Mode { Exact, AxisAligned, General } mode = Mode::General;
    bool rectangular = false;       // axis-aligned: bounds are exactly the pixels drawn
    int offsetX = 0, offsetY = 0;   // Exact: texel = pixel - offset
    int level0 = 0, level1 = 0;     // the levels sampled
    std::uint32_t levelWeight = 0;  // weight of level1 in 1/256
    double levelScaleX[2] = {1, 1}; // the sizes of level0 and level1 over the texture's
    double levelScaleY[2] = {1, 1};
    /// Blended and turned, with a shape: SpriteCommand::rowSpans[rowSpansAt + y - bounds.top]
    /// are the columns of row y that hold every pixel it may change (-1: no shape, its whole
    /// span may change).
    std::ptrdiff_t rowSpansAt = -1;
    int levels() const { return levelWeight != 0 ? 2 : 1; }
    int level(int i) const { return i == 0 ? level0 : level1; }
};

/// Where a sprite samples a level for the target pixel centre (cx, cy): texel positions minus 0.5
/// in 16.16 fixed point, and their steps from one pixel to the next along the row.
struct SamplePosition {
    std::int64_t U = 0, V = 0, dU = 0, dV = 0;
};

/// std::llround without the library call, for the magnitudes texel positions have (the same
/// result: v less its whole part is exact below 2^52).
inline std::int64_t roundHalfAway(double v) {
    if (!(std::fabs(v) < 0x1p52))
        return std::llround(v);
    std::int64_t i = std::int64_t(v);
    const double f = v - double(i);
    if (f >= 0.5)
        ++i;
    else if (f <= -0.5)
        --i;
    return i;
}

/// The V of samplePosition alone.
inline std::int64_t samplePositionV(const PreparedSprite& p, int lvl, double cx, double cy) {
    const double ly = cx * p.inverse.b + cy * p.inverse.d + p.inverse.ty;
    return roundHalfAway(((p.src.top + ly) * p.levelScaleY[lvl == p.level0 ? 0 : 1] - 0.5) * 65536.0);
}

SamplePosition samplePosition(const PreparedSprite& p, int lvl, double cx, double cy) {
    const int i = lvl == p.level0 ? 0 : 1;
    const double sx = p.levelScaleX[i];
    const double lx = cx * p.inverse.a + cy * p.inverse.c + p.inverse.tx;
    const double tu = (p.src.left + lx) * sx - 0.5;
    SamplePosition s;
    s.U = roundHalfAway(tu * 65536.0);
    s.V = samplePositionV(p, lvl, cx, cy);
    s.dU = roundHalfAway(p.inverse.a * sx * 65536.0);
    s.dV = roundHalfAway(p.inverse.b * p.levelScaleY[i] * 65536.0);
    return s;
}

/// The horizontal positions an axis-aligned sprite samples for each pixel of its bounds' rows,
/// levels() per column: a row is filtered in chunks of kChunk pixels from its left end, each
/// chunk stepping from the position of its first pixel. (An axis-aligned sprite's horizontal
/// positions do not depend on the row, nor its vertical ones on the column.)
std::vector<std::int64_t> columnPositions(const PreparedSprite& p) {
    const int levels = p.levels(), width = p.bounds.width();
    std::vector<std::int64_t> out(std::size_t(width) * std::size_t(levels));
    for (int l = 0; l < levels; ++l)
        for (int xs = 0; xs < width; xs += kChunk) {
            const SamplePosition s =
                samplePosition(p, p.level(l), p.bounds.left + xs + 0.5, p.bounds.top + 0.5);
            for (int x = xs; x < std::min(width, xs + kChunk); ++x)
                out[std::size_t(x) * std::size_t(levels) + std::size_t(l)] =
                    s.U + std::int64_t(x - xs) * s.dU;
        }
    return out;
}

/// The vertical positions an axis-aligned sprite samples in target row y, one per level (at).
inline void rowPositions(const PreparedSprite& p, int y, std::int64_t* at) {
    for (int l = 0; l < p.levels(); ++l)
        at[l] = samplePositionV(p, p.level(l), p.bounds.left + 0.5, y + 0.5);
}

/// Whether row r of the copy is filtered and was sampled at the vertical positions at.
inline std::uint8_t keptRow(const ScaledCopy& c, int r, const std::int64_t* at) {
    const std::uint8_t state = c.rowState[std::size_t(r)].load(std::memory_order_acquire);
    if (state < kRowFilled)
        return kRowEmpty;
    for (int l = 0; l < c.levels; ++l)
        if (c.rowAt[std::size_t(r) * 2 + std::size_t(l)] != at[l])
            return kRowEmpty;
    return state;
}

bool allOpaque(const std::uint32_t* px, int n) {
    return std::all_of(px, px + n, [](std::uint32_t v) { return (v >> 24) == 0xFF; });
}

class SpriteCommand final : public DrawCommand {
public:
    Ref<Texture> texture;
    Color color = 0xFFFFFFFFu;
    bool blend = true;
    std::vector<PreparedSprite> items;
    std::vector<std::shared_ptr<ScaledCopy>> copies;
    /// The clipped area and the items as given (their prepared form follows from them and the
    /// texture's size): what describe writes besides the texture, colour and blend.
    std::string inputs;
    /// Where the first item begins in inputs, the bytes of each, and the pixels each draws on.
    std::size_t itemsAt = 0;
    std::size_t itemBytes = 0;
    std::vector<Rect> itemAreas;
    /// The pixels the items may change (the union of itemAreas).
    Rect changes;
    /// Rectangles inside the areas of turned items that hold every pixel those may change, and
    /// per item given where its end (CommandKey::partShapes, partShapeEnds; empty when no item
    /// has one).
    std::vector<Rect> shapes;
    std::vector<std::uint32_t> shapeEnds;
    /// The rows of the shapes (PreparedSprite::rowSpansAt).
    std::vector<std::pair<int, int>> rowSpans;

    Rect changeArea() const override { return changes; }
    bool describe(CommandKey& key) const override {
        // The key's bytes grow once: the head, the texture's, the colour and the items.
        key.bytes.reserve(key.bytes.size() + 64 + inputs.size());
        key.add(std::uint8_t(1));
        key.addTexture(texture.get());
        key.add(color);
        key.add(blend);
        key.addBytes(inputs.data(), inputs.size());
        key.partsAt = key.bytes.size() - inputs.size() + itemsAt;
        key.partSize = itemBytes;
        key.partAreas = itemAreas;
        key.partShapes = shapes;
        key.partShapeEnds = shapeEnds;
        return true;
    }
    bool clipsColumns() const override { return true; }

    Rect opaqueArea(int width, int) const override {
        // A picture copied without blending sets its whole rectangle; a kept copy drawn without
        // fading sets the rows it knows to be opaque. Only pictures across the target's whole width
        // are looked at (backdrops).
        const bool fullAlpha = (color >> 24) == 0xFF;
        Rect best{};
        for (const PreparedSprite& p : items) {
            if (!p.rectangular || p.bounds.left != 0 || p.bounds.right != width)
                continue;
            Rect r{};
            if (!blend) {
                r = p.bounds;
            } else if (p.opaque) {
                r = p.bounds;
            } else if (fullAlpha && p.fromCopy) {
                const int top = p.whole.top + p.copy->area.top;
                r = intersect(Rect{0, top + p.copy->opaqueTop, width, top + p.copy->opaqueBottom}, p.bounds);
            }
            if (r.height() > best.height())
                best = r;
        }
        return best;
    }

    void draw(const RasterTarget& target, const Band& band) const override {
        for (const PreparedSprite& p : items) {
            if (p.bounds.bottom <= band.y0 || p.bounds.top >= band.y1 || p.bounds.right <= band.x0 ||
                p.bounds.left >= band.x1 || p.bounds.empty())
                continue;
            drawItem(target, band, p);
        }
    }

private:
    LevelView level(int i) const {
        const PixelImage& img = texture->levelImage(i);
        return {img.pixels.data(), img.width, img.height};
    }

    void finish(std::uint32_t* dst, const std::uint32_t* src, int n) const {
        if (blend)
            blendSpanModulated(dst, src, n, color);
        else
            copySpanModulated(dst, src, n, color);
    }

    /// The samples of level lvl for the n pixels that follow the first skip pixels of the chunk
    /// whose first pixel centre is (cx, cy).
    void sampleChunk(const PreparedSprite& p, int lvl, double cx, double cy, int skip, int n,
                     std::uint32_t* out) const {
        const LevelView lv = level(lvl);
        const SamplePosition s = samplePosition(p, lvl, cx, cy);
        const std::int64_t U = s.U + std::int64_t(skip) * s.dU;
        if (p.mode == PreparedSprite::Mode::AxisAligned) {
            const int iy = int(s.V >> 16);
            const std::uint32_t fy = std::uint32_t(s.V >> 8) & 0xFF;
            fetchBilinearRow(lv, U, s.dU, clampi(iy, 0, lv.height - 1), clampi(iy + 1, 0, lv.height - 1), fy,
                             n, out);
        } else {
            fetchBilinear(lv, U, s.V + std::int64_t(skip) * s.dV, s.dU, s.dV, n, out);
        }
    }

    /// Filters the pixels [from, to) of row y of a sprite whose span on that row begins at x0, as
    /// drawing the whole span would (chunk by chunk from x0), and hands them to use(x, n, pixels)
    /// at most kChunk at a time.
    template <class Use>
    void filtered(const PreparedSprite& p, int x0, int y, int from, int to, Use&& use) const {
        if (from >= to)
            return;
        alignas(16) std::uint32_t buf[kChunk];
        alignas(16) std::uint32_t buf2[kChunk];
        for (int xs = x0 + (from - x0) / kChunk * kChunk; xs < to; xs += kChunk) {
            const int b = std::max(from, xs), n = std::min(to, xs + kChunk) - b;
            sampleChunk(p, p.level0, xs + 0.5, y + 0.5, b - xs, n, buf);
            if (p.levelWeight != 0) {
                sampleChunk(p, p.level1, xs + 0.5, y + 0.5, b - xs, n, buf2);
                lerpSpan(buf, buf2, n, p.levelWeight);
            }
            use(b, n, buf);
        }
    }

    /// Draws the pixels [from, to) of row y of a sprite with a kept copy, whose span on the row
    /// is [x0, x1), from the copy where the copy holds that row filtered as this sprite samples
    /// it, or filters the row and keeps it where no band did yet; false when the pixels are to be
    /// filtered as without a copy.
    bool drawKeptRow(std::uint32_t* row, int y, int x0, int x1, int from, int to,
                     const PreparedSprite& p) const {
        ScaledCopy& c = *p.copy;
        const int r = y - p.whole.top - c.area.top;
        if (r < 0 || r >= c.height)
            return false;
        const int cx0 = p.whole.left + c.area.left, cx1 = cx0 + c.width;
        const int o0 = std::clamp(std::max(x0, cx0), from, to), o1 = std::clamp(std::min(x1, cx1), o0, to);
        if (o0 >= o1)
            return false;
        std::int64_t at[2] = {0, 0};
        // A sprite drawn from the copy throughout had the positions of its every row matched
        // when it was prepared, and a filtered row is never written again: its rows' states say
        // all.
        std::uint8_t state = kRowEmpty;
        if (p.fromCopy)
            state = c.rowState[std::size_t(r)].load(std::memory_order_acquire);
        if (state < kRowFilled) {
            rowPositions(p, y, at);
            state = keptRow(c, r, at);
        }
        auto finishAt = [&](int x, int n, const std::uint32_t* px) { finish(row + x, px, n); };
        if (state != kRowEmpty) {
            if (from < o0)
                filtered(p, x0, y, from, o0, finishAt);
            const std::uint32_t* kept = c.row(r) + (o0 - cx0);
            // Opaque texels not faded replace what is there: the blend's result, at the speed of a
            // copy.
            if (blend && (color >> 24) == 0xFF && state == kRowOpaque)
                copySpanModulated(row + o0, kept, o1 - o0, color);
            else
                finish(row + o0, kept, o1 - o0);
            if (o1 < to)
                filtered(p, x0, y, o1, to, finishAt);
            return true;
        }
        // The first band that draws some of the row keeps the copy's whole row (filtered as the
        // sprite's whole span would be), even where the band draws less of it (a damaged
        // rectangle across the sprite); the row is never written again.
        std::uint8_t empty = kRowEmpty;
        if (x0 > cx0 || x1 < cx1 ||
            !c.rowState[std::size_t(r)].compare_exchange_strong(empty, kRowFilling,
                                                                std::memory_order_acq_rel))
            return false;
        std::uint32_t* kept = c.row(r);
        filtered(p, x0, y, std::min(from, cx0), std::max(to, cx1),
                 [&](int x, int n, const std::uint32_t* px) {
                     const int k0 = std::max(x, cx0), k1 = std::min(x + n, cx1);
                     if (k0 < k1)
                         std::memcpy(kept + (k0 - cx0), px + (k0 - x),
                                     std::size_t(k1 - k0) * sizeof(std::uint32_t));
                     const int d0 = std::max(x, from), d1 = std::min(x + n, to);
                     if (d0 < d1)
                         finish(row + d0, px + (d0 - x), d1 - d0);
                 });
        for (int l = 0; l < c.levels; ++l)
            c.rowAt[std::size_t(r) * 2 + std::size_t(l)] = at[l];
        c.rowState[std::size_t(r)].store(allOpaque(kept, c.width) ? kRowOpaque : kRowFilled,
                                         std::memory_order_release);
        return true;
    }

    void drawItem(const RasterTarget& target, const Band& band, const PreparedSprite& p) const {
        const int yb = std::max(band.y0, p.bounds.top), ye = std::min(band.y1, p.bounds.bottom);
        // Copied and kept pixels cost little to compute, so their rows wait on the target's memory:
        // the start of the row two ahead is asked for while this one is drawn. Longer rows are
        // streamed by the processor's own prefetching.
        const bool prefetch = p.mode == PreparedSprite::Mode::Exact || p.fromCopy;
        for (int y = yb; y < ye; ++y) {
#if DW_RASTER_SSE2
            if (prefetch && y + kPrefetchRows < ye) {
                // Only the columns this band draws.
                const std::uint32_t* ahead = target.row(y + kPrefetchRows);
                const int begin = std::max(p.bounds.left, band.x0);
                const int end = std::min({p.bounds.right, band.x1, begin + kPrefetchPixels});
                if (begin < end) {
                    for (int x = begin; x < end; x += 16)
                        _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(ahead + end - 1), _MM_HINT_T0);
                }
            }
#endif
            // Beyond its shape a sprite blends only texels of alpha 0.
            const std::pair<int, int> shape = p.rowSpansAt >= 0
                                                  ? rowSpans[std::size_t(p.rowSpansAt + (y - p.bounds.top))]
                                                  : std::pair{band.x0, band.x1};
            if (shape.first >= shape.second)
                continue;
            int x0 = p.bounds.left, x1 = p.bounds.right;
            if (!p.rectangular) {
                if (!spanOf(p.edges, 4, y + 0.5, 0.5, x0, x1))
                    continue;
                x0 = std::max(x0, p.bounds.left);
                x1 = std::min(x1, p.bounds.right);
            }
            // The span's pixels inside the band's columns; filtering starts from the span's
            // start all the same, so they come out as on the whole span.
            const int from = std::max({x0, band.x0, shape.first}), to = std::min({x1, band.x1, shape.second});
            if (from >= to)
                continue;
            std::uint32_t* row = target.row(y);
            if (p.mode == PreparedSprite::Mode::Exact) {
                const PixelImage& img = texture->levelImage(0);
                const std::uint32_t* src = img.row(y - p.offsetY) + (from - p.offsetX);
                // Opaque texels not faded replace what is there: the blend's result, at the speed
                // of a copy.
                if (p.opaque)
                    copySpanModulated(row + from, src, to - from, color);
                else
                    finish(row + from, src, to - from);
                continue;
            }
            // A kept sprite is rectangular: its rows span the bounds.
            if (p.copy && drawKeptRow(row, y, x0, x1, from, to, p))
                continue;
            filtered(p, x0, y, from, to,
                     [&](int x, int n, const std::uint32_t* px) { finish(row + x, px, n); });
        }
    }
};

bool prepareSprite(const Texture& tex, const SpriteItem& item, const Rect& clip, PreparedSprite& out) {
    const Affine& m = item.transform;
    const double w = item.src.width(), h = item.src.height();
    if (w <= 0 || h <= 0)
        return false;
    const bool srcInside = item.src.left >= 0 && item.src.top >= 0 && item.src.right <= tex.width() &&
                           item.src.bottom <= tex.height();
    constexpr double kNear = double(1 << 28);
    if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && srcInside && m.tx == std::floor(m.tx) &&
        m.ty == std::floor(m.ty) && std::fabs(m.tx) < kNear && std::fabs(m.ty) < kNear) {
        // Copied texel for pixel (most sprites and every glyph): the pixels drawn are the source
        // rectangle moved, and nothing else is needed to draw them. What the general path below
        // gives such a sprite, without its edges and inverse.
        const int x = int(m.tx), y = int(m.ty);
        out.rectangular = true;
        out.bounds = intersect(Rect{x, y, x + item.src.width(), y + item.src.height()}, clip);
        if (out.bounds.empty())
            return false;
        out.inverse = Affine{1, 0, 0, 1, -m.tx, -m.ty};
        out.src = item.src;
        out.mode = PreparedSprite::Mode::Exact;
        out.offsetX = x - item.src.left;
        out.offsetY = y - item.src.top;
        return true;
    }
    const double det = m.a * m.d - m.b * m.c;
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det))
        return false;
    auto map = [&](double x, double y, double& ox, double& oy) {
        ox = x * m.a + y * m.c + m.tx;
        oy = x * m.b + y * m.d + m.ty;
    };
    double px[4], py[4];
    map(0, 0, px[0], py[0]);
    map(w, 0, px[1], py[1]);
    map(w, h, px[2], py[2]);
    map(0, h, px[3], py[3]);
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(px[i]) || !std::isfinite(py[i]))
            return false;
    // With y pointing down, the corners 0..3 run clockwise on screen when det > 0; inside is where
    // the edge function (x - xa)(yb - ya) - (y - ya)(xb - xa) is negative, so flip its sign.
    const double s = det > 0 ? -1.0 : 1.0;
    for (int i = 0; i < 4; ++i)
        out.edges[i] = makeEdge(px[i], py[i], px[(i + 1) % 4], py[(i + 1) % 4], s);
    Rect bb{floorClamp(*std::min_element(px, px + 4)), floorClamp(*std::min_element(py, py + 4)),
            ceilClamp(*std::max_element(px, px + 4)), ceilClamp(*std::max_element(py, py + 4))};
    if (m.b == 0 && m.c == 0) {
        // Axis-aligned: the pixels whose centres lie inside, left and top edges inclusive.
        const double minX = *std::min_element(px, px + 4), maxX = *std::max_element(px, px + 4);
        const double minY = *std::min_element(py, py + 4), maxY = *std::max_element(py, py + 4);
        bb = Rect{ceilClamp(minX - 0.5), ceilClamp(minY - 0.5), ceilClamp(maxX - 0.5), ceilClamp(maxY - 0.5)};
        out.rectangular = true;
        out.whole = bb;
    }
    out.bounds = intersect(bb, clip);
    if (out.bounds.empty())
        return false;
    out.inverse.a = m.d / det;
    out.inverse.b = -m.b / det;
    out.inverse.c = -m.c / det;
    out.inverse.d = m.a / det;
    out.inverse.tx = -(m.tx * out.inverse.a + m.ty * out.inverse.c);
    out.inverse.ty = -(m.tx * out.inverse.b + m.ty * out.inverse.d);
    out.src = item.src;

    const bool unitLinear = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1;
    if (unitLinear && srcInside && m.tx == std::floor(m.tx) && m.ty == std::floor(m.ty)) {
        out.mode = PreparedSprite::Mode::Exact;
        out.offsetX = int(m.tx) - item.src.left;
        out.offsetY = int(m.ty) - item.src.top;
        return true;
    }
    out.mode = (m.b == 0 && m.c == 0) ? PreparedSprite::Mode::AxisAligned : PreparedSprite::Mode::General;
    // Level of detail: texels per pixel along the longer screen axis.
    const double rho =
        std::max(std::hypot(out.inverse.a, out.inverse.b), std::hypot(out.inverse.c, out.inverse.d));
    const int levels = tex.sampleLevelCount();
    if (levels > 1 && rho > 1.0) {
        const double lod = std::min(std::log2(rho), double(levels - 1));
        out.level0 = int(std::floor(lod));
        const std::uint32_t wgt = std::uint32_t(std::lround((lod - out.level0) * 256.0));
        if (out.level0 + 1 < levels && wgt > 0 && wgt < 256) {
            out.level1 = out.level0 + 1;
            out.levelWeight = wgt;
        } else if (wgt >= 256 && out.level0 + 1 < levels) {
            out.level0 = out.level0 + 1;
        }
    }
    for (int i = 0; i < 2; ++i) {
        const PixelImage& img = tex.levelImage(out.level(i));
        out.levelScaleX[i] = double(img.width) / tex.width();
        out.levelScaleY[i] = double(img.height) / tex.height();
    }
    return true;
}

// ---- 5. Fill command --------------------------------------------------------------------------

class FillCommand final : public DrawCommand {
public:
    Color color = 0;
    /// The rows of bounds still filled: [top, hiddenTop) and [hiddenBottom, bottom).
    int hiddenTop = 0;
    int hiddenBottom = 0;

    Rect opaqueArea(int, int) const override { return hiddenTop < hiddenBottom ? Rect{} : bounds; }
    void opaqueRows(int width, int, std::vector<std::pair<int, int>>& rows) const override {
        if (bounds.left > 0 || bounds.right < width)
            return;
        if (hiddenTop >= hiddenBottom) {
            rows.emplace_back(bounds.top, bounds.bottom);
            return;
        }
        rows.emplace_back(bounds.top, hiddenTop);
        rows.emplace_back(hiddenBottom, bounds.bottom);
    }
    bool describe(CommandKey& key) const override {
        key.add(std::uint8_t(2));
        key.add(bounds);
        key.add(color);
        key.add(hiddenTop);
        key.add(hiddenBottom);
        return true;
    }
    bool clipsColumns() const override { return true; }
    void hideRows(int top, int bottom) override {
        top = std::max(top, bounds.top);
        bottom = std::min(bottom, bounds.bottom);
        if (top >= bottom)
            return;
        if (hiddenTop < hiddenBottom) {
            // Only a run that joins the one hidden already widens it.
            if (bottom < hiddenTop || top > hiddenBottom)
                return;
            top = std::min(top, hiddenTop);
            bottom = std::max(bottom, hiddenBottom);
        }
        hiddenTop = top;
        hiddenBottom = bottom;
        // Hidden throughout, it writes nothing.
        if (hiddenTop <= bounds.top && hiddenBottom >= bounds.bottom)
            cost = streamed = 0;
    }
    void inList(const DrawCommand* previous, const DrawCommand* next, int width, int height) override {
        // A pass's clear is followed by its quad, which sets all but a margin of it. Less than
        // half of it is not worth cutting the fill's rows for.
        leftOut = next ? intersect(next->setArea(width, height), bounds) : Rect{};
        if (2 * std::int64_t(leftOut.width()) * leftOut.height() <
            std::int64_t(bounds.width()) * bounds.height())
            leftOut = Rect{};
        // Fills one after the other (a scene of rectangles over its clear) are drawn by the first
        // of them row by row, so that each row is written while it is in the cache: each on rows
        // of the one before it, so that every band holding rows of them draws the first.
        nextFill_ = dynamic_cast<const FillCommand*>(next);
        if (nextFill_ && !nextFill_->withinRowsOf(*this))
            nextFill_ = nullptr;
        const auto* before = dynamic_cast<const FillCommand*>(previous);
        drawnBefore_ = before && withinRowsOf(*before);
    }
    void draw(const RasterTarget& target, const Band& band) const override {
        if (drawnBefore_)
            return;
        if (!nextFill_) {
            pieces(band, [&](const FillPiece& p) { fillRect(target, p); });
            return;
        }
        // The pieces of the fills in their order, a group at a time: each group's rows in turn.
        FillPiece group[kGroupPieces];
        int count = 0;
        for (const FillCommand* f = this; f; f = f->nextFill_)
            f->pieces(band, [&](const FillPiece& p) {
                if (count == kGroupPieces) {
                    fillByRows(target, band, group, count);
                    count = 0;
                }
                group[count++] = p;
            });
        fillByRows(target, band, group, count);
    }

private:
    static constexpr int kGroupPieces = 128;
    /// The pixels the next command sets whatever was there (within bounds), left out.
    Rect leftOut;
    /// The next command when it is a fill (drawn by this one), and whether the one before is
    /// (and drew this one).
    const FillCommand* nextFill_ = nullptr;
    bool drawnBefore_ = false;

    bool withinRowsOf(const FillCommand& other) const {
        return bounds.top >= other.bounds.top && bounds.bottom <= other.bounds.bottom;
    }

    /// The rectangles of the band's rows this fill sets, top to bottom.
    template <class Use> void pieces(const Band& band, Use use) const {
        if (hiddenTop < hiddenBottom) {
            piecesOf(band, bounds.top, hiddenTop, use);
            piecesOf(band, hiddenBottom, bounds.bottom, use);
        } else {
            piecesOf(band, bounds.top, bounds.bottom, use);
        }
    }

    template <class Use> void piecesOf(const Band& band, int top, int bottom, Use& use) const {
        const int yb = std::max(band.y0, top), ye = std::min(band.y1, bottom);
        if (yb >= ye)
            return;
        auto piece = [&](int y0, int y1, int x0, int x1) {
            x0 = std::max(x0, band.x0);
            x1 = std::min(x1, band.x1);
            if (y0 < y1 && x0 < x1)
                use(FillPiece{y0, y1, x0, x1, color});
        };
        if (leftOut.empty()) {
            piece(yb, ye, bounds.left, bounds.right);
            return;
        }
        // Above, beside and below what is left out.
        const int inTop = std::clamp(leftOut.top, yb, ye), inBottom = std::clamp(leftOut.bottom, inTop, ye);
        piece(yb, inTop, bounds.left, bounds.right);
        piece(inTop, inBottom, bounds.left, leftOut.left);
        piece(inTop, inBottom, leftOut.right, bounds.right);
        piece(inBottom, ye, bounds.left, bounds.right);
    }

    static void fillRect(const RasterTarget& target, const FillPiece& p) {
        if (p.left == 0 && p.right == target.width && target.pitch == target.width) {
            // Whole rows lie end to end: one fill for the band.
            fillSpan(target.row(p.top), std::size_t(p.bottom - p.top) * std::size_t(target.width), p.color);
            return;
        }
        const int n = p.right - p.left;
#if DW_RASTER_AVX2
        if (kHasAvx2 && n >= 8 && n < kNarrowFill) {
            fillNarrowRowsAvx2(target.row(p.top) + p.left, target.pitch, n, p.bottom - p.top, p.color);
            return;
        }
#endif
        for (int y = p.top; y < p.bottom; ++y)
            fillSpan(target.row(y) + p.left, std::size_t(n), p.color);
    }

    static void fillByRows(const RasterTarget& target, const Band& band, const FillPiece* p, int count) {
        if (count == 0)
            return;
#if DW_RASTER_AVX2
        if (kHasAvx2) {
            fillPiecesByRowsAvx2(target, band.y0, band.y1, p, count);
            return;
        }
#endif
        for (int y = band.y0; y < band.y1; ++y)
            for (int i = 0; i < count; ++i)
                if (y >= p[i].top && y < p[i].bottom)
                    fillSpan(target.row(y) + p[i].left, std::size_t(p[i].right - p[i].left), p[i].color);
    }
};

// ---- 6. Triangle command ----------------------------------------------------------------------

struct PreparedTriangle {
    Edge edges[3];
    Rect bounds;
    // attribute = ax * x + ay * y + a0 for u0, v0, u1, v1
    double plane[4][3] = {};
    // Whether every product and sum of the attribute's interpolation is exact at every pixel of
    // the target (see exactPlane).
    bool exact[4] = {};
};

std::atomic<bool> gExactRowCoordinates{true};

/// Whether ax * x, ay * y, their sum with a0 and every sum of such terms at pixels x in
/// [0, width] and rows y in [0, height] are exact in double: when each of ax, ay, a0 is a whole
/// multiple of 2^-e and their magnitudes at the target's far corner add up to less than 2^52 of
/// those. An attribute's value at a pixel is then the plane's exact value rounded once to float,
/// whichever pixel the interpolation counted from (a quad's texture coordinates over a target of
/// a power of two in size).
bool exactPlane(const double* plane, int width, int height) {
    int e = std::numeric_limits<int>::min();
    for (int i = 0; i < 3; ++i) {
        const double v = plane[i];
        if (!std::isfinite(v))
            return false;
        if (v == 0)
            continue;
        int exponent = 0;
        const double mantissa = std::frexp(std::fabs(v), &exponent);
        // v = m * 2^(exponent - 53) with m a whole number of 53 bits: its lowest set bit.
        auto m = std::uint64_t(std::ldexp(mantissa, 53));
        const int lowest = exponent - 53 + std::countr_zero(m);
        e = std::max(e, -lowest);
    }
    if (e == std::numeric_limits<int>::min())
        return true; // 0 everywhere
    const double most = std::fabs(plane[0]) * width + std::fabs(plane[1]) * height + std::fabs(plane[2]);
    return e < 1000 && std::ldexp(most, e) < std::ldexp(1.0, 52);
}

/// count values base + step * i (i = first .. first+count-1), each a double multiply and add
/// rounded to float: pixels first .. of a chunk whose first pixel has the attribute base.
void interpolateSpan(float* out, int count, double base, double step, int first) {
    int i = 0;
#if DW_RASTER_SSE2
    // The same double multiply, add and rounding to float, two pixels a step.
    const __m128d stepV = _mm_set1_pd(step), start = _mm_set1_pd(base);
    const __m128d two = _mm_set1_pd(2.0);
    __m128d index = _mm_add_pd(_mm_set1_pd(first), _mm_setr_pd(0.0, 1.0));
    for (; i + 4 <= count; i += 4) {
        const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(stepV, index)));
        index = _mm_add_pd(index, two);
        const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(stepV, index)));
        index = _mm_add_pd(index, two);
        _mm_storeu_ps(out + i, _mm_movelh_ps(lo, hi));
    }
#endif
    for (; i < count; ++i)
        out[i] = float(base + step * (first + i));
}

#if DW_RASTER_AVX2
/// interpolateSpan four pixels an operation (a multiply and an add apiece, never fused, as
/// there); the caller checked the CPU.
__attribute__((target("avx2"))) void interpolateSpanAvx2(float* out, int count, double base, double step,
                                                         int first) {
    const __m256d stepV = _mm256_set1_pd(step), start = _mm256_set1_pd(base);
    const __m256d eight = _mm256_set1_pd(8.0);
    const __m256d from = _mm256_set1_pd(first);
    __m256d index = _mm256_add_pd(from, _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
    __m256d index4 = _mm256_add_pd(from, _mm256_setr_pd(4.0, 5.0, 6.0, 7.0));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128 lo = _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(stepV, index)));
        const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(stepV, index4)));
        index = _mm256_add_pd(index, eight);
        index4 = _mm256_add_pd(index4, eight);
        _mm256_storeu_ps(out + i, _mm256_set_m128(hi, lo));
    }
    for (; i < count; ++i)
        out[i] = float(base + step * (first + i));
}
#endif

/// count copies of value (SSE stores: the compiler leaves this loop scalar).
void fillFloats(float* out, int count, float value) {
    int i = 0;
#if DW_RASTER_SSE2
    const __m128 v = _mm_set1_ps(value);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, v);
#endif
    for (; i < count; ++i)
        out[i] = value;
}

#if DW_RASTER_AVX2
/// fillFloats eight values a store; the caller checked the CPU.
__attribute__((target("avx2"))) void fillFloatsAvx2(float* out, int count, float value) {
    const __m256 v = _mm256_set1_ps(value);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(out + i, v);
    for (; i < count; ++i)
        out[i] = value;
}
#endif

/// The coordinates of a run that its program does not read.
alignas(32) const float kZeroCoordinates[2048] = {};

class TriangleCommand final : public DrawCommand {
    /// One triangle's pixels [x0, x1) of a row.
    struct RowSpan {
        int x0 = 0;
        int x1 = 0;
        const PreparedTriangle* triangle = nullptr;
    };

    /// Shades the spans of a row. Every coordinate is interpolated over chunks of kChunk pixels
    /// from the start of its triangle's span, whatever the runs the program is called for: a
    /// pixel's coordinates never depend on how the row is cut into runs.
    struct RowShader {
        /// The longest run a program reading nothing of the target is called for: spans that meet
        /// on a row are one run (a row of the widest targets in one call), unless a coordinate
        /// the program's row code keeps for the row (v, constant along it) differs between them.
        /// A program that may read the target, or a texture, is run chunk by chunk as it always
        /// was, since what a chunk writes may be read by the next.
        static constexpr int kRunPixels = int(std::size(kZeroCoordinates));

        RowShader(const TriangleCommand& command, const RasterTarget& to, const Band& band)
            : cmd(command), target(to), worker(band.worker) {
            readsTarget = !cmd.program ||
                          cmd.program->mayRead(target.pixels, target.pixels + std::size_t(target.pitch) *
                                                                                  std::size_t(target.height));
            // When the program's output is the pixel (a plain copy) and the program reads nothing
            // of the target, it writes its runs into the target's rows directly.
            writeInPlace = cmd.program && isPlainCopy(cmd.blend) && !readsTarget;
            longRuns_ = cmd.program && !readsTarget;
            // Without a program only the first set is read; a program says which it reads.
            read = cmd.program ? cmd.program->inputsRead() : 0x3u;
            constantRows_ = cmd.program && cmd.program->takesConstantRows();
#if DW_RASTER_AVX2
            interpolate = kHasAvx2 ? interpolateSpanAvx2 : interpolateSpan;
            fill = kHasAvx2 ? fillFloatsAvx2 : fillFloats;
#endif
        }

        bool longRuns() const {
            return longRuns_;
        }

        /// The spans of row y, in order along it and apart from each other.
        void row(int y, const RowSpan* spans, int count) {
            const int most = longRuns_ ? kRunPixels : kChunk;
            for (int i = 0; i < count;) {
                int j = i + 1;
                while (longRuns_ && j < count && spans[j].x0 == spans[j - 1].x1 &&
                       sameRowValues(spans[j - 1], spans[j], y))
                    ++j;
                const int end = spans[j - 1].x1;
                for (int from = spans[i].x0; from < end; from += most)
                    run(y, spans + i, j - i, from, std::min(end, from + most));
                i = j;
            }
        }

    private:
        const TriangleCommand& cmd;
        const RasterTarget& target;
        int worker = 0;
        bool readsTarget = true;
        bool writeInPlace = false;
        bool longRuns_ = false;
        bool constantRows_ = false;
        unsigned read = 0;
        void (*interpolate)(float*, int, double, double, int) = interpolateSpan;
        void (*fill)(float*, int, float) = fillFloats;
        // What a coordinate's array holds from its start: heldLength values of the bits heldBits
        // (so that one constant along a row, v across a screen quad, is not filled again for
        // every run).
        std::uint32_t heldBits[4] = {};
        int heldLength[4] = {};
        // Pieces of a coordinate's array that hold a chunk's interpolated values: [from, to) of
        // the array, the chunk starting at chunk (an index into the array, maybe before it) with
        // the attribute base and the step (their bits). A triangle whose attribute does not
        // change from row to row (u across a screen quad) gives the same chunks on the next row
        // where its span starts at the same pixel, and they are not interpolated again.
        struct Piece {
            int from = 0;
            int to = 0;
            int chunk = 0;
            std::uint64_t base = 0;
            std::uint64_t step = 0;
        };
        static constexpr int kPieces = 16;
        Piece pieces[4][kPieces];
        int pieceCount[4] = {};
        int nextPiece[4] = {};
        alignas(32) float attrs[4][kRunPixels];
        alignas(32) std::uint32_t colors[kRunPixels];

        static float rowValue(const double* plane, int x, int y) {
            // The same along the row: every pixel's base + 0 * i is the first one's.
            const double base = plane[0] * x + plane[1] * y + plane[2];
            return float(base + plane[0] * 0);
        }

        /// Whether the v coordinates of two meeting spans are both constant along the row with
        /// the same bits, or both vary along it (the row code then stops at once either way).
        bool sameRowValues(const RowSpan& a, const RowSpan& b, int y) const {
            for (int k : {1, 3}) {
                if (!(read & (1u << k)))
                    continue;
                const double* pa = a.triangle->plane[k];
                const double* pb = b.triangle->plane[k];
                if ((pa[0] == 0) != (pb[0] == 0))
                    return false;
                if (pa[0] == 0 && std::bit_cast<std::uint32_t>(rowValue(pa, a.x0, y)) !=
                                      std::bit_cast<std::uint32_t>(rowValue(pb, b.x0, y)))
                    return false;
            }
            return true;
        }

        /// Marks [at, end) of coordinate k's array as written with other values (but for the
        /// piece keep, which holds them).
        void overwritten(int k, int at, int end, const Piece* keep = nullptr) {
            heldLength[k] = std::min(heldLength[k], at);
            for (int i = 0; i < pieceCount[k]; ++i) {
                Piece& p = pieces[k][i];
                if (&p == keep || p.to <= at || p.from >= end)
                    continue;
                if (p.from < at)
                    p.to = at; // the part before the write is kept
                else if (p.to > end)
                    p.from = end; // the part after it
                else
                    p.to = p.from; // gone
            }
        }

        /// Coordinate k's array at [at, end) set to chunk's values from base by step.
        void interpolated(int k, int at, int end, int chunk, double base, double step) {
            const std::uint64_t baseBits = std::bit_cast<std::uint64_t>(base),
                                stepBits = std::bit_cast<std::uint64_t>(step);
            for (int i = 0; i < pieceCount[k]; ++i) {
                Piece& p = pieces[k][i];
                if (p.chunk != chunk || p.base != baseBits || p.step != stepBits || p.to < at ||
                    p.from > end || p.from >= p.to)
                    continue;
                // The same values: only what the piece does not hold yet is interpolated.
                if (at < p.from) {
                    interpolate(attrs[k] + at, p.from - at, base, step, at - chunk);
                    overwritten(k, at, p.from, &p);
                    p.from = at;
                }
                if (end > p.to) {
                    interpolate(attrs[k] + p.to, end - p.to, base, step, p.to - chunk);
                    overwritten(k, p.to, end, &p);
                    p.to = end;
                }
                return;
            }
            interpolate(attrs[k] + at, end - at, base, step, at - chunk);
            overwritten(k, at, end);
            int slot = 0;
            while (slot < pieceCount[k] && pieces[k][slot].from < pieces[k][slot].to)
                ++slot;
            if (slot == kPieces) {
                slot = nextPiece[k];
                nextPiece[k] = (nextPiece[k] + 1) % kPieces;
            } else if (slot == pieceCount[k]) {
                ++pieceCount[k];
            }
            pieces[k][slot] = Piece{at, end, chunk, baseBits, stepBits};
        }

        void fillValue(int k, int at, int n, float value) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
            if (heldLength[k] > 0 && bits == heldBits[k] && at <= heldLength[k]) {
                if (at + n > heldLength[k]) {
                    fill(attrs[k] + heldLength[k], at + n - heldLength[k], value);
                    overwritten(k, heldLength[k], at + n);
                    heldLength[k] = at + n;
                }
                return;
            }
            fill(attrs[k] + at, n, value);
            overwritten(k, at, at + n);
            if (at == 0) {
                heldBits[k] = bits;
                heldLength[k] = n;
            }
        }

        /// Pixels [from, to) of row y, covered end to end by the spans.
        void run(int y, const RowSpan* spans, int count, int from, int to) {
            // The v coordinates the same along the run (the spans of a run agree on that and on
            // the value, see sameRowValues): a program that takes them so gets the value at the
            // start of the array only.
            unsigned constant = 0;
            if (constantRows_)
                for (int k : {1, 3})
                    if ((read & (1u << k)) && spans[0].triangle->plane[k][0] == 0) {
                        constant |= 1u << k;
                        fillValue(k, 0, std::min(to - from, kConstantRowValues),
                                  rowValue(spans[0].triangle->plane[k], spans[0].x0, y));
                    }
            for (int s = 0; s < count; ++s) {
                const int a = std::max(spans[s].x0, from), b = std::min(spans[s].x1, to);
                if (a >= b)
                    continue;
                const int x0 = spans[s].x0;
                for (int k = 0; k < 4; ++k) {
                    if (!(read & (1u << k)) || (constant & (1u << k)))
                        continue;
                    const double* plane = spans[s].triangle->plane[k];
                    if (plane[0] != 0 && spans[s].triangle->exact[k] &&
                        gExactRowCoordinates.load(std::memory_order_relaxed)) {
                        // Exact: each value is the plane's at the pixel, counted from pixel 0 of
                        // the row rather than from the chunks of the span (the same floats), so
                        // that what a triangle beside it or the row before left is used again.
                        // Not where the plane is 0 at a pixel of [a, b): a sum giving 0 is +0 or
                        // -0 by its terms.
                        const double base = plane[1] * y + plane[2];
                        const double first = base + plane[0] * a, last = base + plane[0] * (b - 1);
                        if ((first > 0 && last > 0) || (first < 0 && last < 0)) {
                            interpolated(k, a - from, b - from, -from, base, plane[0]);
                            continue;
                        }
                    }
                    // The chunks of the span that [a, b) meets, from the first one's start.
                    for (int cx = x0 + (a - x0) / kChunk * kChunk; cx < b; cx += kChunk) {
                        const int c0 = std::max(cx, a), c1 = std::min(cx + kChunk, b);
                        if (plane[0] == 0) {
                            fillValue(k, c0 - from, c1 - c0, rowValue(plane, cx, y));
                            continue;
                        }
                        const double base = plane[0] * cx + plane[1] * y + plane[2];
                        interpolated(k, c0 - from, c1 - from, cx - from, base, plane[0]);
                    }
                }
            }
            const int n = to - from;
            std::uint32_t* row = target.row(y) + from;
            if (cmd.program) {
                SpanInput in;
                in.x = from;
                in.y = y;
                in.count = n;
                in.worker = worker;
                in.constantRows = constant;
                // The coordinates a program does not read are zeros.
                const float* given[4];
                for (int k = 0; k < 4; ++k)
                    given[k] = read & (1u << k) ? attrs[k] : kZeroCoordinates;
                in.u0 = given[0];
                in.v0 = given[1];
                in.u1 = given[2];
                in.v1 = given[3];
                if (writeInPlace) {
                    cmd.program->runSpan(in, row);
                    return;
                }
                cmd.program->runSpan(in, colors);
            } else if (cmd.texture) {
                const PixelImage& img = cmd.texture->levelImage(0);
                for (int i = 0; i < n; ++i) {
                    // Point sampling with wrapped addressing (the default sampler state).
                    const double fu = double(attrs[0][i]) * img.width, fv = double(attrs[1][i]) * img.height;
                    int tx = int(std::floor(std::clamp(fu, -1e9, 1e9))) % img.width;
                    int ty = int(std::floor(std::clamp(fv, -1e9, 1e9))) % img.height;
                    if (tx < 0)
                        tx += img.width;
                    if (ty < 0)
                        ty += img.height;
                    colors[i] = img.row(ty)[tx];
                }
            } else {
                std::fill(colors, colors + n, 0xFFFFFFFFu);
            }
            writeSpan(row, colors, n, cmd.blend);
        }
    };

public:
    std::vector<PreparedTriangle> triangles;
    Ref<Texture> texture;
    std::shared_ptr<const SpanProgram> program;
    BlendState blend;
    /// The vertices as given (the prepared triangles follow from them and the target's size).
    std::string vertices;

    bool describe(CommandKey& key) const override {
        key.add(std::uint8_t(3));
        key.addTexture(texture.get());
        key.add(blend);
        key.addBytes(vertices.data(), vertices.size());
        key.add(program != nullptr);
        return !program || program->describe(key);
    }

    Rect opaqueArea(int width, int height) const override {
        return bounds.left == 0 && bounds.right == width ? setArea(width, height) : Rect{};
    }
    void inList(const DrawCommand*, const DrawCommand*, int, int) override {
        keepRowSpans();
    }
    Rect setArea(int width, int) const override {
        // Asked up to a few times a frame on the main thread (never while the command is drawn):
        // the rows are looked at once for a width.
        if (opaqueWidth_ != width) {
            opaque_ = coveredArea();
            opaqueWidth_ = width;
        }
        return opaque_;
    }

    void draw(const RasterTarget& target, const Band& band) const override {
        RowShader shader(*this, target, band);
        // A program that reads nothing of the target gives each pixel a colour of its own
        // coordinates alone, and blending reads only the pixel it writes: the pixels of a row then
        // come out the same whichever triangle's rows are drawn first, and a few triangles are
        // drawn row by row, the spans that meet on a row shaded as one.
        if (!shader.longRuns() || triangles.size() > kRowTriangles) {
            drawByTriangles(shader, band);
            return;
        }
        const int yb = std::max(band.y0, bounds.top), ye = std::min(band.y1, bounds.bottom);
        RowSpan spans[kRowTriangles];
        for (int y = yb; y < ye; ++y) {
            int count = 0;
            bool apart = true;
            for (std::size_t ti = 0; ti < triangles.size(); ++ti) {
                RowSpan span;
                if (!spanAt(ti, y, span))
                    continue;
                // Kept in order of their starts (a few at most); they must not overlap.
                int i = count++;
                for (; i > 0 && spans[i - 1].x0 > span.x0; --i)
                    spans[i] = spans[i - 1];
                spans[i] = span;
                apart = apart && (i == 0 || spans[i - 1].x1 <= span.x0) &&
                        (i + 1 == count || span.x1 <= spans[i + 1].x0);
            }
            if (apart) {
                shader.row(y, spans, count);
                continue;
            }
            // Overlapping spans are drawn in the triangles' order, each on its own.
            for (std::size_t ti = 0; ti < triangles.size(); ++ti) {
                RowSpan span;
                if (spanAt(ti, y, span))
                    shader.row(y, &span, 1);
            }
        }
    }

private:
    /// Triangles drawn row by row at most (each row looks at every one of them).
    static constexpr std::size_t kRowTriangles = 8;
    mutable int opaqueWidth_ = -1;
    mutable Rect opaque_;
    /// Each row's span of each triangle (x0 == x1: none), when worked out (keepRowSpans).
    mutable std::vector<RowSpan> rowSpans_;

    static bool rowSpan(const PreparedTriangle& t, int y, RowSpan& span) {
        if (y < t.bounds.top || y >= t.bounds.bottom || !spanOf(t.edges, 3, y, 0.0, span.x0, span.x1))
            return false;
        span.x0 = std::max(span.x0, t.bounds.left);
        span.x1 = std::min(span.x1, t.bounds.right);
        span.triangle = &t;
        return span.x0 < span.x1;
    }

    /// Triangle ti's span of row y, from the rows worked out before the command is drawn when
    /// they were.
    bool spanAt(std::size_t ti, int y, RowSpan& span) const {
        if (rowSpans_.empty())
            return rowSpan(triangles[ti], y, span);
        span = rowSpans_[std::size_t(y - bounds.top) * triangles.size() + ti];
        return span.x0 < span.x1;
    }

    /// Works out every row's spans once, on the thread that hands the command over (its coverage
    /// and every band then read them), for a command of a few triangles.
    void keepRowSpans() const {
        if (!rowSpans_.empty() || triangles.size() > kRowTriangles)
            return;
        std::vector<RowSpan> kept(std::size_t(bounds.height()) * triangles.size());
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (std::size_t ti = 0; ti < triangles.size(); ++ti) {
                RowSpan& span = kept[std::size_t(y - bounds.top) * triangles.size() + ti];
                if (!rowSpan(triangles[ti], y, span))
                    span = RowSpan{0, 0, &triangles[ti]};
            }
        rowSpans_ = std::move(kept);
    }

    void drawByTriangles(RowShader& shader, const Band& band) const {
        for (std::size_t ti = 0; ti < triangles.size(); ++ti) {
            const PreparedTriangle& t = triangles[ti];
            const int yb = std::max(band.y0, t.bounds.top), ye = std::min(band.y1, t.bounds.bottom);
            for (int y = yb; y < ye; ++y) {
                RowSpan span;
                if (spanAt(ti, y, span))
                    shader.row(y, &span, 1);
            }
        }
    }

    /// The bytes that decide which pixels the triangles cover: each one's edges and bounds.
    std::string coverageKey() const {
        std::string key;
        key.reserve(triangles.size() * (sizeof(Rect) + 3 * (3 * sizeof(double) + 1)));
        auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
        for (const PreparedTriangle& t : triangles) {
            for (const Edge& e : t.edges) {
                put(e.a);
                put(e.b);
                put(e.c);
                key.push_back(e.inclusive ? '\1' : '\0');
            }
            put(t.bounds.left);
            put(t.bounds.top);
            put(t.bounds.right);
            put(t.bounds.bottom);
        }
        return key;
    }

    Rect coveredArea() const {
        // Written as a plain copy, the triangles set every pixel they cover. Only when each row of
        // their bounds is covered from end to end by the spans of a few triangles (a pass's quad)
        // is that said.
        constexpr std::size_t kMaxTriangles = 4;
        if (!isPlainCopy(blend) || triangles.size() > kMaxTriangles)
            return Rect{};
        // The same quads come again frame after frame (each pass of a post-effect chain): the
        // answer for the same edges and bounds is kept instead of looking at every row again.
        struct Known {
            std::string key;
            Rect area;
        };
        constexpr std::size_t kKnown = 16;
        thread_local std::vector<Known> known;
        thread_local std::size_t nextKnown = 0;
        std::string key = coverageKey();
        for (const Known& k : known)
            if (k.key == key)
                return k.area;
        const Rect area = rowsCovered();
        if (known.size() < kKnown)
            known.push_back({std::move(key), area});
        else
            known[nextKnown++ % kKnown] = {std::move(key), area};
        return area;
    }

    /// coveredArea worked out row by row.
    Rect rowsCovered() const {
        constexpr std::size_t kMaxTriangles = 4;
        for (int y = bounds.top; y < bounds.bottom; ++y) {
            std::pair<int, int> spans[kMaxTriangles];
            std::size_t count = 0;
            for (std::size_t ti = 0; ti < triangles.size(); ++ti) {
                RowSpan span;
                if (!spanAt(ti, y, span))
                    continue;
                // Kept in order of their starts (a few at most).
                std::size_t i = count++;
                for (; i > 0 && spans[i - 1].first > span.x0; --i)
                    spans[i] = spans[i - 1];
                spans[i] = {span.x0, span.x1};
            }
            int covered = bounds.left;
            for (std::size_t i = 0; i < count && spans[i].first <= covered; ++i)
                covered = std::max(covered, spans[i].second);
            if (covered < bounds.right)
                return Rect{};
        }
        return bounds;
    }
};

/// Gives an axis-aligned sprite the kept copy of its filtered pixels when there is one whose
/// columns sample where the sprite's do (see ScaledCopyCache::lookup), and notes whether every
/// pixel it draws is in the copy already.
void attachCopy(const Texture& tex, const SpriteItem& item, PreparedSprite& p,
                std::vector<std::shared_ptr<ScaledCopy>>& copies) {
    const Affine& m = item.transform;
    ScaledCopyKey key;
    key.texture = tex.serial();
    key.version = tex.contentVersion();
    key.src = item.src;
    key.width = p.whole.width();
    key.height = p.whole.height();
    key.a = m.a;
    key.d = m.d;
    key.fx = m.tx - std::floor(m.tx);
    key.fy = m.ty - std::floor(m.ty);
    const Rect area{p.bounds.left - p.whole.left, p.bounds.top - p.whole.top, p.bounds.right - p.whole.left,
                    p.bounds.bottom - p.whole.top};
    std::shared_ptr<ScaledCopy> copy = scaledCopies().lookup(key, area);
    if (!copy)
        return;
    // Drawn as last time, from the copy throughout: every position matched then and still does.
    ScaledCopy::Draw& last = copy->lastDraw;
    const bool asLast =
        std::memcmp(&last.transform, &m, sizeof m) == 0 && last.bounds == p.bounds && last.whole == p.whole;
    if (asLast && last.fromCopy) {
        p.copy = copy.get();
        p.fromCopy = true;
        p.keptRows = p.bounds.height();
        copies.push_back(std::move(copy));
        return;
    }
    const int levels = p.levels();
    std::vector<std::int64_t> columns = columnPositions(p);
    if (copy->columns.empty()) {
        copy->levels = levels;
        copy->columns = columns;
    }
    // The columns of the copy and of the sprite's bounds that are the same pixels of the sprite.
    const int from = std::max(area.left, copy->area.left), to = std::min(area.right, copy->area.right);
    if (copy->levels != levels || from >= to ||
        !std::equal(columns.begin() + std::ptrdiff_t(from - area.left) * levels,
                    columns.begin() + std::ptrdiff_t(to - area.left) * levels,
                    copy->columns.begin() + std::ptrdiff_t(from - copy->area.left) * levels))
        return;
    p.copy = copy.get();
    for (int y = std::max(area.top, copy->area.top); y < std::min(area.bottom, copy->area.bottom); ++y)
        if (copy->rowState[std::size_t(y - copy->area.top)].load(std::memory_order_relaxed) >= kRowFilled)
            ++p.keptRows;
    if (copy->complete && from == area.left && to == area.right && area.top >= copy->area.top &&
        area.bottom <= copy->area.bottom) {
        p.fromCopy = true;
        std::int64_t at[2] = {0, 0};
        for (int y = p.bounds.top; y < p.bounds.bottom && p.fromCopy; ++y) {
            rowPositions(p, y, at);
            p.fromCopy = keptRow(*copy, y - p.whole.top - copy->area.top, at) != kRowEmpty;
        }
    }
    last = {m, p.bounds, p.whole, p.fromCopy};
    copies.push_back(std::move(copy));
}

} // namespace

// ---- Command factories ------------------------------------------------------------------------

namespace {

/// A texture's content and a rectangle of it: the key of the answers kept about those texels.
struct TexelRectKey {
    std::uint64_t serial, version;
    Rect r;
    bool operator==(const TexelRectKey& o) const {
        return serial == o.serial && version == o.version && r == o.r;
    }
};
struct TexelRectHash {
    std::size_t operator()(const TexelRectKey& k) const {
        std::size_t h = std::hash<std::uint64_t>()(k.serial * 0x9E3779B97F4A7C15ull ^ k.version);
        for (int v : {k.r.left, k.r.top, k.r.right, k.r.bottom})
            h = h * 31 + std::size_t(std::uint32_t(v));
        return h;
    }
};

/// The answer kept in `kept` for the texels of r in tex, worked out by `work` when there is none
/// yet (the map starts afresh once it holds `most` answers).
template <class Answer, class Work>
Answer keptFor(std::unordered_map<TexelRectKey, Answer, TexelRectHash>& kept, std::size_t most,
               const Texture& tex, const Rect& r, const Work& work) {
    const TexelRectKey key{tex.serial(), tex.contentVersion(), r};
    if (const auto it = kept.find(key); it != kept.end())
        return it->second;
    if (kept.size() >= most)
        kept.clear();
    const Answer answer = work();
    kept.emplace(key, answer);
    return answer;
}

/// The bounding rectangle of the texels of level 0 inside r (within the texture) whose alpha is
/// not 0; empty when there are none. Kept per texture content and rectangle: a sprite drawn from
/// the same cell frame after frame looks once.
Rect opaqueTexels(const Texture& tex, const Rect& r) {
    static std::unordered_map<TexelRectKey, Rect, TexelRectHash> kept;
    return keptFor(kept, 4096, tex, r, [&] {
        const PixelImage& img = tex.levelImage(0);
        const Rect in = intersect(r, Rect{0, 0, img.width, img.height});
        Rect box{};
        bool any = false;
        for (int y = in.top; y < in.bottom; ++y) {
            const std::uint32_t* row = img.row(y);
            int first = in.left;
            while (first < in.right && (row[first] >> 24) == 0)
                ++first;
            if (first == in.right)
                continue;
            int last = in.right - 1;
            while ((row[last] >> 24) == 0)
                --last;
            box = any ? Rect{std::min(box.left, first), box.top, std::max(box.right, last + 1), y + 1}
                      : Rect{first, y, last + 1, y + 1};
            any = true;
        }
        return box;
    });
}

/// Whether every texel of level 0 in r (inside the texture) has alpha 255. Kept per texture
/// content and rectangle, as opaqueTexels.
bool opaqueRectangle(const Texture& tex, const Rect& r) {
    static std::unordered_map<TexelRectKey, bool, TexelRectHash> kept;
    return keptFor(kept, 1024, tex, r, [&] {
        const PixelImage& img = tex.levelImage(0);
        bool opaque =
            r.left >= 0 && r.top >= 0 && r.right <= img.width && r.bottom <= img.height && !r.empty();
        for (int y = r.top; y < r.bottom && opaque; ++y)
            opaque = allOpaque(img.row(y) + r.left, r.width());
        return opaque;
    });
}

/// How far (in texels of level 0) the texels a blended sprite's pixel taps may lie from the point
/// its centre maps to: one each way, and half a pixel's footprint; -1 when its changes are not
/// looked at (a picture not wholly inside the texture, whose clamped reads could come from far
/// off, or one sampled from other levels, which may hold anything), as changingPixels has them.
int changeMargin(const Texture& tex, const SpriteItem& item, const PreparedSprite& p) {
    const Rect& src = item.src;
    if (src.left < 0 || src.top < 0 || src.right > tex.width() || src.bottom > tex.height())
        return -1;
    if (p.level0 != 0 || p.levelWeight != 0)
        return -1;
    const double rho = std::max(std::hypot(p.inverse.a, p.inverse.b), std::hypot(p.inverse.c, p.inverse.d));
    if (!std::isfinite(rho) || rho > 64)
        return -1;
    return 2 + int(std::ceil(rho)) + 1;
}

/// The pixels of bounds a rectangle of the picture's own coordinates [x0, x1) x [y0, y1) (texels
/// from the source's top left) covers on the target, and one more each way; bounds when they are
/// too far off to tell.
Rect mappedArea(const Affine& m, double x0, double y0, double x1, double y1, const Rect& bounds) {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
        const double tx = x * m.a + y * m.c + m.tx, ty = x * m.b + y * m.d + m.ty;
        minX = first ? tx : std::min(minX, tx);
        maxX = first ? tx : std::max(maxX, tx);
        minY = first ? ty : std::min(minY, ty);
        maxY = first ? ty : std::max(maxY, ty);
        first = false;
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        return bounds;
    constexpr double kFar = double(1 << 29);
    const Rect area{int(std::floor(std::max(minX, -kFar))) - 1, int(std::floor(std::max(minY, -kFar))) - 1,
                    int(std::ceil(std::min(maxX, kFar))) + 1, int(std::ceil(std::min(maxY, kFar))) + 1};
    return intersect(area, bounds);
}

/// The pixels of a blended sprite's bounds that it may change: those whose bilinear taps can
/// reach a texel of its picture whose alpha is not 0. Elsewhere it blends
/// texels of alpha 0, which leave the pixels as they are. The whole bounds when the picture is
/// not wholly inside the texture (clamped reads could then come from far off).
Rect changingPixels(const Texture& tex, const SpriteItem& item, const PreparedSprite& p) {
    const Rect& src = item.src;
    if (src.left < 0 || src.top < 0 || src.right > tex.width() || src.bottom > tex.height())
        return p.bounds;
    // Only pictures sampled from their first level are looked at (the others' levels may hold
    // anything). Texels a pixel's taps may lie from the point its centre maps to: one each way,
    // and half a pixel's footprint.
    if (p.level0 != 0 || p.levelWeight != 0)
        return p.bounds;
    const double rho = std::max(std::hypot(p.inverse.a, p.inverse.b), std::hypot(p.inverse.c, p.inverse.d));
    if (!std::isfinite(rho) || rho > 64)
        return p.bounds;
    const int margin = 2 + int(std::ceil(rho)) + 1;
    const Rect look{src.left - margin, src.top - margin, src.right + margin, src.bottom + margin};
    const Rect o = opaqueTexels(tex, look);
    if (o.empty())
        return Rect{};
    // The opaque texels and the margin around them, in the picture's own coordinates, mapped
    // onto the target.
    const double x0 = o.left - margin - src.left, y0 = o.top - margin - src.top;
    const double x1 = o.right + margin - src.left, y1 = o.bottom + margin - src.top;
    const Affine& m = item.transform;
    // The corners in turn (x0, y0), (x1, y0), (x1, y1), (x0, y1).
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    double minX = xs[0] * m.a + ys[0] * m.c + m.tx, minY = xs[0] * m.b + ys[0] * m.d + m.ty;
    double maxX = minX, maxY = minY;
    for (int i = 1; i < 4; ++i) {
        const double tx = xs[i] * m.a + ys[i] * m.c + m.tx, ty = xs[i] * m.b + ys[i] * m.d + m.ty;
        minX = std::min(minX, tx);
        maxX = std::max(maxX, tx);
        minY = std::min(minY, ty);
        maxY = std::max(maxY, ty);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        return p.bounds;
    constexpr double kFar = double(1 << 29);
    const Rect area{int(std::floor(std::max(minX, -kFar))) - 1, int(std::floor(std::max(minY, -kFar))) - 1,
                    int(std::ceil(std::min(maxX, kFar))) + 1, int(std::ceil(std::min(maxY, kFar))) + 1};
    return intersect(area, p.bounds);
}

std::atomic<bool> gSpriteShapes{true};

/// Texel rows a picture's shape is cut into (opaqueStrips).
constexpr int kShapeStripRows = 8;

/// Texels [left, right) x [top, bottom) of level 0: rows of a picture and the columns from the
/// first to the last of their texels whose alpha is not 0.
struct TexelStrip {
    int top = 0, bottom = 0, left = 0, right = 0;
};

/// The rows of r (within the texture) cut into runs of kShapeStripRows from its top, each with
/// the columns of its texels whose alpha is not 0; runs without any are left out. Kept per
/// texture content and rectangle, as opaqueTexels.
std::shared_ptr<const std::vector<TexelStrip>> opaqueStrips(const Texture& tex, const Rect& r) {
    using Strips = std::shared_ptr<const std::vector<TexelStrip>>;
    static std::unordered_map<TexelRectKey, Strips, TexelRectHash> kept;
    return keptFor(kept, 1024, tex, r, [&]() -> Strips {
        const PixelImage& img = tex.levelImage(0);
        const Rect in = intersect(r, Rect{0, 0, img.width, img.height});
        auto strips = std::make_shared<std::vector<TexelStrip>>();
        for (int top = in.top; top < in.bottom; top += kShapeStripRows) {
            TexelStrip strip{top, std::min(in.bottom, top + kShapeStripRows), in.right, in.left};
            for (int y = strip.top; y < strip.bottom; ++y) {
                const std::uint32_t* row = img.row(y);
                int first = in.left;
                while (first < std::min(in.right, strip.left) && (row[first] >> 24) == 0)
                    ++first;
                if (first < strip.left && (row[first] >> 24) != 0)
                    strip.left = first;
                int last = in.right - 1;
                while (last >= std::max(in.left, strip.right) && (row[last] >> 24) == 0)
                    --last;
                if (last >= strip.right && (row[last] >> 24) != 0)
                    strip.right = last + 1;
            }
            if (strip.left < strip.right)
                strips->push_back(strip);
        }
        return strips;
    });
}

/// For a turned sprite whose changing pixels are area (changingPixels, not empty), its shape:
/// on each row of its bounds the columns [first, second) that hold every pixel it may change
/// (appended to spans, a row of none giving an empty pair), from the strips of its picture's
/// visible texels (opaqueStrips) with the margin around them, and per run of eight target rows
/// (from a multiple of eight) the rectangle those rows' columns span (appended to rects). None,
/// and false, when that would not leave out a quarter of area (the area then says as much).
bool changingShape(const Texture& tex, const SpriteItem& item, const PreparedSprite& p, const Rect& area,
                   std::vector<std::pair<int, int>>& spans, std::vector<Rect>& rects) {
    const int margin = changeMargin(tex, item, p);
    if (margin < 0)
        return false;
    const Rect& src = item.src;
    const Rect& b = p.bounds;
    const std::size_t first = spans.size();
    spans.resize(first + std::size_t(b.height()), {area.right, area.left});
    std::pair<int, int>* rows = spans.data() + first - b.top;
    for (const TexelStrip& s : *opaqueStrips(
             tex, Rect{src.left - margin, src.top - margin, src.right + margin, src.bottom + margin})) {
        const Rect r =
            intersect(mappedArea(item.transform, s.left - margin - src.left, s.top - margin - src.top,
                                 s.right + margin - src.left, s.bottom + margin - src.top, b),
                      area);
        for (int y = r.top; y < r.bottom && r.left < r.right; ++y) {
            rows[y].first = std::min(rows[y].first, r.left);
            rows[y].second = std::max(rows[y].second, r.right);
        }
    }
    std::int64_t pixels = 0;
    for (int y = b.top; y < b.bottom; ++y) {
        if (rows[y].first >= rows[y].second)
            rows[y] = {0, 0};
        pixels += rows[y].second - rows[y].first;
    }
    if (pixels * 4 > std::int64_t(area.width()) * area.height() * 3) {
        spans.resize(first);
        return false;
    }
    for (int y0 = area.top; y0 < area.bottom; y0 = (y0 & ~7) + 8) {
        Rect r{area.right, y0, area.left, std::min(area.bottom, (y0 & ~7) + 8)};
        for (int y = r.top; y < r.bottom; ++y)
            if (rows[y].first < rows[y].second) {
                r.left = std::min(r.left, rows[y].first);
                r.right = std::max(r.right, rows[y].second);
            }
        if (r.left < r.right)
            rects.push_back(r);
    }
    return true;
}

} // namespace

std::unique_ptr<DrawCommand> makeSpriteCommand(Ref<Texture> texture, const SpriteItem* items,
                                               std::size_t count, Color color, bool blend, const Rect* clip,
                                               int targetWidth, int targetHeight) {
    if (!texture || count == 0)
        return nullptr;
    if (texture->mipsDirty())
        texture->generateMipSubLevels();
    auto cmd = std::make_unique<SpriteCommand>();
    Rect area{0, 0, targetWidth, targetHeight};
    if (clip)
        area = intersect(area, *clip);
    cmd->items.reserve(count);
    Rect all{0, 0, 0, 0};
    // A render target's pixels change from frame to frame: filtering it again each time is cheaper
    // than keeping what it held.
    const bool keepCopies = !(texture->usage() & kUsageRenderTarget) && scaledCopies().budget() > 0;
    std::vector<Rect> itemAreas(count, Rect{});
    std::vector<std::uint32_t> shapeEnds(count, 0);
    const bool shaped = gSpriteShapes.load(std::memory_order_relaxed);
    // A blended picture changes only the pixels near its texels that are not transparent (a
    // render target's texels change from frame to frame: not looked at).
    const bool marginsKept = blend && !(texture->usage() & kUsageRenderTarget);
    Rect changes{};
    for (std::size_t i = 0; i < count; ++i) {
        shapeEnds[i] = std::uint32_t(cmd->shapes.size());
        // Prepared in its place in the command.
        PreparedSprite& p = cmd->items.emplace_back();
        if (!prepareSprite(*texture, items[i], area, p)) {
            cmd->items.pop_back();
            continue;
        }
        itemAreas[i] = marginsKept ? changingPixels(*texture, items[i], p) : p.bounds;
        if (marginsKept && p.mode == PreparedSprite::Mode::General && !itemAreas[i].empty() && shaped) {
            const std::size_t at = cmd->rowSpans.size();
            if (changingShape(*texture, items[i], p, itemAreas[i], cmd->rowSpans, cmd->shapes))
                p.rowSpansAt = std::ptrdiff_t(at);
            shapeEnds[i] = std::uint32_t(cmd->shapes.size());
        }
        if (!itemAreas[i].empty())
            changes = changes.empty() ? itemAreas[i]
                                      : Rect{std::min(changes.left, itemAreas[i].left),
                                             std::min(changes.top, itemAreas[i].top),
                                             std::max(changes.right, itemAreas[i].right),
                                             std::max(changes.bottom, itemAreas[i].bottom)};
        if (cmd->items.size() == 1)
            all = p.bounds;
        else
            all = {std::min(all.left, p.bounds.left), std::min(all.top, p.bounds.top),
                   std::max(all.right, p.bounds.right), std::max(all.bottom, p.bounds.bottom)};
        const std::uint64_t pixels = std::uint64_t(p.bounds.width()) * std::uint64_t(p.bounds.height());
        cmd->cost += pixels;
        if (p.mode == PreparedSprite::Mode::AxisAligned && keepCopies &&
            p.bounds.width() * p.bounds.height() >= kScaledCopyMinPixels)
            attachCopy(*texture, items[i], p, cmd->copies);
        // A large copied picture whose texels all have alpha 255 (a backdrop) is copied rather
        // than blended, and hides what is under it.
        if (p.mode == PreparedSprite::Mode::Exact && blend && (color >> 24) == 0xFF &&
            pixels >= std::uint64_t(kScaledCopyMinPixels))
            p.opaque = opaqueRectangle(*texture, items[i].src);
        // Copied texels and kept ones are blended or copied straight from memory.
        if (p.mode == PreparedSprite::Mode::Exact)
            cmd->streamed += pixels;
        else if (p.copy)
            cmd->streamed += std::uint64_t(p.keptRows) * std::uint64_t(p.bounds.width());
    }
    if (cmd->items.empty())
        return nullptr;
    cmd->bounds = all;
    cmd->changes = changes;
    cmd->texture = std::move(texture);
    cmd->color = color;
    cmd->blend = blend;
    CommandKey inputs;
    // The area, then each item's source rectangle and six transform numbers: one allocation.
    inputs.bytes.reserve(sizeof(Rect) + count * (sizeof(Rect) + 6 * sizeof(std::uint64_t)));
    inputs.add(area);
    cmd->itemsAt = inputs.bytes.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Affine& t = items[i].transform;
        inputs.add(items[i].src);
        for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
            inputs.add(v);
    }
    cmd->itemBytes = (inputs.bytes.size() - cmd->itemsAt) / count;
    cmd->inputs = std::move(inputs.bytes);
    cmd->itemAreas = std::move(itemAreas);
    if (!cmd->shapes.empty())
        cmd->shapeEnds = std::move(shapeEnds);
    return cmd;
}

std::unique_ptr<DrawCommand> makeFillCommand(const Rect& rect, Color color, int targetWidth,
                                             int targetHeight) {
    auto cmd = std::make_unique<FillCommand>();
    cmd->bounds = intersect(rect, Rect{0, 0, targetWidth, targetHeight});
    if (cmd->bounds.empty())
        return nullptr;
    cmd->color = color;
    // A fill runs at about memory speed, some thirty times faster a pixel than a blended sprite: a
    // clear alone is not worth waking the workers for, and weighs little in a band.
    cmd->cost = std::uint64_t(cmd->bounds.width()) * std::uint64_t(cmd->bounds.height()) / 32;
    cmd->streamed = cmd->cost;
    return cmd;
}

bool setSpriteShapes(bool on) {
    return gSpriteShapes.exchange(on);
}

bool setExactRowCoordinates(bool on) {
    return gExactRowCoordinates.exchange(on);
}

std::unique_ptr<DrawCommand> makeTriangleCommand(const TriVertex* v, std::size_t triangleCount,
                                                 Ref<Texture> texture,
                                                 std::shared_ptr<const SpanProgram> program, BlendState blend,
                                                 int targetWidth, int targetHeight) {
    auto cmd = std::make_unique<TriangleCommand>();
    const Rect area{0, 0, targetWidth, targetHeight};
    Rect all{0, 0, 0, 0};
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const TriVertex& a = v[3 * t];
        const TriVertex& b = v[3 * t + 1];
        const TriVertex& c = v[3 * t + 2];
        const double area2 =
            (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
        if (!(std::fabs(area2) > 1e-12) || !std::isfinite(area2))
            continue;
        PreparedTriangle p;
        // Inside where the edge function is negative for area2 > 0 (y down), as for sprites.
        const double s = area2 > 0 ? -1.0 : 1.0;
        const TriVertex* vs[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i)
            p.edges[i] = makeEdge(vs[i]->x, vs[i]->y, vs[(i + 1) % 3]->x, vs[(i + 1) % 3]->y, s);
        const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
        const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
        // Sample points are at integer coordinates: pixel px is inside when px lies in the range.
        p.bounds = intersect(
            Rect{ceilClamp(minX), ceilClamp(minY), floorClamp(maxX) + 1, floorClamp(maxY) + 1}, area);
        if (p.bounds.empty())
            continue;
        for (int k = 0; k < 4; ++k) {
            auto attr = [k](const TriVertex& q) {
                return k == 0 ? double(q.u0) : k == 1 ? double(q.v0) : k == 2 ? double(q.u1) : double(q.v1);
            };
            // Solve the plane through the three vertices' attribute values.
            const double fa = attr(a), fb = attr(b), fc = attr(c);
            const double ax = ((fb - fa) * (double(c.y) - a.y) - (fc - fa) * (double(b.y) - a.y)) / area2;
            const double ay = ((fc - fa) * (double(b.x) - a.x) - (fb - fa) * (double(c.x) - a.x)) / area2;
            p.plane[k][0] = ax;
            p.plane[k][1] = ay;
            p.plane[k][2] = fa - ax * a.x - ay * a.y;
            p.exact[k] = exactPlane(p.plane[k], targetWidth, targetHeight);
        }
        if (cmd->triangles.empty())
            all = p.bounds;
        else
            all = {std::min(all.left, p.bounds.left), std::min(all.top, p.bounds.top),
                   std::max(all.right, p.bounds.right), std::max(all.bottom, p.bounds.bottom)};
        cmd->cost += std::uint64_t(p.bounds.width()) * std::uint64_t(p.bounds.height()) / 2;
        cmd->triangles.push_back(p);
    }
    if (cmd->triangles.empty())
        return nullptr;
    if (texture && texture->mipsDirty())
        texture->generateMipSubLevels();
    cmd->bounds = all;
    cmd->texture = std::move(texture);
    cmd->program = std::move(program);
    cmd->blend = blend;
    CommandKey given;
    for (std::size_t i = 0; i < 3 * triangleCount; ++i)
        for (float f : {v[i].x, v[i].y, v[i].u0, v[i].v0, v[i].u1, v[i].v1})
            given.add(f);
    cmd->vertices = std::move(given.bytes);
    // A pixel program costs far more per pixel than a copy.
    if (cmd->program)
        cmd->cost *= 8;
    return cmd;
}

BlendKernel limitBlendKernel(BlendKernel widest) {
    const BlendKernel use = std::min(widest, widestBlendKernel());
    blendKernel.store(use, std::memory_order_relaxed);
    return use;
}

void blendSpan(std::uint32_t* dst, const std::uint32_t* src, int count, Color color) {
    blendSpanModulated(dst, src, count, color);
}

void fillSpan(std::uint32_t* dst, std::size_t count, Color color) {
    const std::uint32_t low = color & 0xFFu;
    if (color == low * 0x01010101u) {
        std::memset(dst, int(low), count * 4);
        return;
    }
#if DW_RASTER_AVX2
    if (kHasAvx2) {
        fillSpanAvx2(dst, count, color);
        return;
    }
#endif
    std::fill(dst, dst + count, color);
}

void modulateSpan(std::uint32_t* pixels, int count, Color color) {
    for (int i = 0; i < count; ++i)
        pixels[i] = modulatePixel(pixels[i], color);
}

// ---- 4a. Scaled copies ------------------------------------------------------------------------

namespace {

struct ScaledCopyKeyHash {
    std::size_t operator()(const ScaledCopyKey& k) const {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        auto bits = [](double v) {
            std::uint64_t b = 0;
            std::memcpy(&b, &v, sizeof b);
            return b;
        };
        mix(k.texture);
        mix(k.version);
        for (int v : {k.src.left, k.src.top, k.src.right, k.src.bottom, k.width, k.height})
            mix(std::uint64_t(std::uint32_t(v)));
        for (double v : {k.a, k.d, k.fx, k.fy})
            mix(bits(v));
        return std::size_t(h);
    }
};

/// Sightings kept at most (a screen draws far fewer scaled sprites than this a frame).
constexpr std::size_t kMaxSightings = 4096;

} // namespace

struct ScaledCopyCache::Table {
    std::unordered_map<ScaledCopyKey, std::shared_ptr<ScaledCopy>, ScaledCopyKeyHash> copies;
    /// Sprites seen without a copy: the frame each was last drawn in.
    std::unordered_map<ScaledCopyKey, std::uint64_t, ScaledCopyKeyHash> seen;
};

ScaledCopyCache::ScaledCopyCache() : table_(std::make_unique<Table>()), budget_(kScaledCopyBudget) {}

ScaledCopyCache::~ScaledCopyCache() = default;

std::size_t ScaledCopyCache::count() const {
    return table_->copies.size();
}

void ScaledCopyCache::clear() {
    table_->copies.clear();
    table_->seen.clear();
    bytes_ = 0;
}

void ScaledCopyCache::setBudget(std::size_t bytes) {
    budget_ = bytes;
    clear();
}

void ScaledCopyCache::frameShown() {
    ++frame_;
    for (auto it = table_->copies.begin(); it != table_->copies.end();) {
        if (it->second->lastUsed + kScaledCopyFrames < frame_) {
            bytes_ -= std::size_t(it->second->width) * std::size_t(it->second->height) * 4;
            it = table_->copies.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = table_->seen.begin(); it != table_->seen.end();)
        it = it->second + 2 < frame_ ? table_->seen.erase(it) : std::next(it);
}

std::shared_ptr<ScaledCopy> ScaledCopyCache::lookup(const ScaledCopyKey& key, const Rect& area) {
    if (budget_ == 0 || area.empty())
        return nullptr;
    if (auto it = table_->copies.find(key); it != table_->copies.end()) {
        ScaledCopy& c = *it->second;
        c.lastUsed = frame_;
        if (!c.complete) {
            const auto* state = c.rowState.get();
            c.complete = std::all_of(state, state + c.height, [](const std::atomic<std::uint8_t>& s) {
                return s.load(std::memory_order_relaxed) >= kRowFilled;
            });
            for (int y = 0, run = 0; c.complete && y < c.height; ++y) {
                run = state[y].load(std::memory_order_relaxed) == kRowOpaque ? run + 1 : 0;
                if (run > c.opaqueBottom - c.opaqueTop) {
                    c.opaqueTop = y + 1 - run;
                    c.opaqueBottom = y + 1;
                }
            }
        }
        return it->second;
    }
    if (table_->seen.size() >= kMaxSightings)
        table_->seen.clear();
    std::uint64_t& seenIn = table_->seen[key];
    const bool seenBefore = seenIn != 0 && seenIn < frame_;
    seenIn = frame_;
    if (!seenBefore)
        return nullptr;
    const int width = area.width(), height = area.height();
    const std::size_t need = std::size_t(width) * std::size_t(height) * 4;
    if (need > budget_)
        return nullptr;
    // Make room from the copies not drawn in this frame, least recently drawn first.
    while (bytes_ + need > budget_) {
        auto oldest = table_->copies.end();
        for (auto it = table_->copies.begin(); it != table_->copies.end(); ++it)
            if (it->second->lastUsed < frame_ &&
                (oldest == table_->copies.end() || it->second->lastUsed < oldest->second->lastUsed))
                oldest = it;
        if (oldest == table_->copies.end())
            return nullptr;
        bytes_ -= std::size_t(oldest->second->width) * std::size_t(oldest->second->height) * 4;
        table_->copies.erase(oldest);
    }
    auto c = std::make_shared<ScaledCopy>();
    c->key = key;
    c->area = area;
    c->width = width;
    c->height = height;
    c->pixels.reset(new std::uint32_t[std::size_t(width) * std::size_t(height)]);
    c->rowAt.reset(new std::int64_t[std::size_t(height) * 2]());
    c->rowState.reset(new std::atomic<std::uint8_t>[std::size_t(height)]);
    for (int y = 0; y < height; ++y)
        c->rowState[std::size_t(y)].store(kRowEmpty, std::memory_order_relaxed);
    c->lastUsed = frame_;
    table_->seen.erase(key);
    table_->copies.emplace(key, c);
    bytes_ += need;
    return c;
}

ScaledCopyCache& scaledCopies() {
    static ScaledCopyCache cache;
    return cache;
}

// ---- 7. Worker pool ---------------------------------------------------------------------------

namespace {

/// The most bands a run of a job holds (what a ticket's front and back can count).
constexpr std::size_t kMaxRunBands = 0xFFFF;
/// The most runs a job has: one per worker, more only for a job of more bands than the workers'
/// runs can count (then drawn by the workers that finish their own).
constexpr int kMaxRuns = 64;
/// The most areas a job spread over the workers has (each gives a band or more; with this many
/// the bands still fit kMaxRuns runs).
constexpr std::size_t kMaxSpreadAreas = std::size_t(1) << 20;

/// The bytes of target rows a job drawn on one thread replays its commands over at a time.
constexpr std::size_t kSliceBytes = std::size_t(64) << 10;

/// Sleeps while word holds value (returns at once when it no longer does, and may return early).
void sleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t value) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr,
            0);
}

/// Wakes the thread sleeping on word, if one is.
void wakeOne(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

Rasterizer::Rasterizer() {
    setWorkerCount(0);
}

Rasterizer::~Rasterizer() {
    stopThreads();
}

void Rasterizer::stopThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    for (int i = 1; i <= int(threads_.size()); ++i) {
        wakeWords_[std::size_t(i)].value.fetch_add(1, std::memory_order_release);
        wakeOne(wakeWords_[std::size_t(i)].value);
    }
    for (auto& t : threads_)
        t.join();
    threads_.clear();
    quit_ = false;
}

void Rasterizer::setWorkerCount(int count) {
    if (count <= 0)
        count = defaultRasterWorkers();
    count = std::min(count, 64);
    if (count == workers_ && int(threads_.size()) == count - 1)
        return;
    stopThreads();
    workers_ = count;
    wakeWords_ = std::make_unique<WakeWord[]>(std::size_t(count));
    tickets_ = std::make_unique<Ticket[]>(std::size_t(kMaxRuns));
    for (int i = 1; i < count; ++i)
        threads_.emplace_back([this, i] { workerLoop(i); });
}

void Rasterizer::wakeHelpers(int index, int helpers) {
    // Each worker wakes the next two of the tree (the caller, 0, wakes 1 and 2; worker i wakes
    // 2i + 1 and 2i + 2): a wake-up is a system call that costs the waker microseconds, so the
    // drawing thread makes two rather than one per helper, and the others are made in parallel.
    // A worker still lingering after the last job sees its word change without the call. (Both
    // sides order their store before their load, so either the waker sees asleep or the worker
    // sees the new word before it sleeps.)
    for (int i = 2 * index + 1; i <= std::min(2 * index + 2, helpers); ++i) {
        WakeWord& w = wakeWords_[std::size_t(i)];
        w.value.fetch_add(1, std::memory_order_seq_cst);
        if (w.asleep.load(std::memory_order_seq_cst))
            wakeOne(w.value);
    }
}

bool Rasterizer::takeBand(int owner, std::uint64_t generation, const Job& job, bool fromBack, int& band) {
    std::atomic<std::uint64_t>& next = tickets_[std::size_t(owner)].value;
    std::uint64_t t = next.load(std::memory_order_acquire);
    for (;;) {
        if ((t >> 32) != (generation & 0xFFFFFFFFu))
            return false;
        const int front = int((t >> 16) & 0xFFFFu), back = int(t & 0xFFFFu);
        if (front >= back)
            return false;
        band = job.runs[owner] + (fromBack ? back - 1 : front);
        const std::uint64_t taken = fromBack ? t - 1 : t + (std::uint64_t(1) << 16);
        if (next.compare_exchange_weak(t, taken, std::memory_order_acq_rel))
            return true;
    }
}

void Rasterizer::runBands(int worker, std::uint64_t generation, const Job& job) {
    // A worker draws its own run of bands from the front, then takes what is left of the others'
    // runs from their backs, the nearest first: each worker so draws about the same rows in every
    // pass of a chain, which it wrote in the pass before (in its own cache), a worker held up still
    // gets its bands drawn by the others, and the last bands of a run, the smallest, even out
    // where the workers finish.
    int victim = 0;
    for (;;) {
        int b = 0;
        if (worker < job.owners && takeBand(worker, generation, job, false, b)) {
        } else {
            bool found = false;
            for (; victim < 2 * job.owners; ++victim) {
                // worker + 1, worker - 1, worker + 2, ...
                const int step = victim / 2 + 1;
                const int owner = victim % 2 == 0 ? worker + step : worker - step;
                if (owner < 0 || owner >= job.owners)
                    continue;
                if (takeBand(owner, generation, job, true, b)) {
                    found = true;
                    break;
                }
            }
            if (!found)
                return;
        }
        Band band;
        band.y0 = job.rows[b].first;
        band.y1 = job.rows[b].second;
        band.x0 = job.columns[b].first;
        band.x1 = job.columns[b].second;
        band.worker = worker;
        for (const auto& cmd : *job.list)
            if (cmd && cmd->bounds.bottom > band.y0 && cmd->bounds.top < band.y1 &&
                cmd->bounds.right > band.x0 && cmd->bounds.left < band.x1)
                cmd->draw(*job.target, band);
        if (bandsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == job.bands)
            bandsDone_.notify_all();
    }
}

void rowCosts(const DrawList& list, int height, std::vector<double>& rate) {
    // Each command's cost spread evenly over its rows: its share is added at its top and taken
    // away below its bottom, and the running sum gives each row's cost.
    rate.assign(std::size_t(std::max(0, height)) + 1, 0.0);
    for (const auto& cmd : list) {
        if (!cmd)
            continue;
        const int top = std::clamp(cmd->bounds.top, 0, height),
                  bottom = std::clamp(cmd->bounds.bottom, 0, height);
        if (bottom <= top)
            continue;
        const double share = double(cmd->cost) / double(bottom - top);
        rate[std::size_t(top)] += share;
        rate[std::size_t(bottom)] -= share;
    }
    double sum = 0;
    for (double& r : rate) {
        sum += r;
        r = sum;
    }
    rate.pop_back();
}

void cutRowsAt(const std::vector<double>& rate, const double* shares, int count, std::vector<int>& edges,
               int from, int to) {
    const int height = int(rate.size());
    if (to < 0)
        to = height;
    from = std::clamp(from, 0, height);
    to = std::clamp(to, from, height);
    // The cuts fall where the running sum reaches the end of the next share, so the rows that hold
    // the work (a pass drawn into part of its target) are shared out among all the bands rather
    // than the bands of the rows.
    double total = 0;
    for (int y = from; y < to; ++y)
        total += rate[std::size_t(y)];
    edges.assign(1, from);
    if (!(total > 0) || count <= 1) {
        edges.push_back(to);
        return;
    }
    const int rows = to - from;
    const int minRows = std::min(kMinBandRows, std::max(1, rows / count));
    double sum = 0, end = 0;
    int next = 0;
    end = total * shares[0];
    for (int y = from; y < to && next < count - 1; ++y) {
        sum += rate[std::size_t(y)];
        // No cut once the rest holds no work.
        if (sum >= end && sum < total && y + 1 - edges.back() >= minRows && to - (y + 1) >= minRows) {
            edges.push_back(y + 1);
            // Shares that ended on this row (or in the rows a band must have at least) are merged.
            while (next < count - 1 && sum >= end) {
                ++next;
                end += total * shares[next];
            }
        }
    }
    edges.push_back(to);
}

void cutRows(const std::vector<double>& rate, int bands, std::vector<int>& edges, int from, int to) {
    std::vector<double> shares(std::size_t(std::max(1, bands)), 1.0 / double(std::max(1, bands)));
    cutRowsAt(rate, shares.data(), int(shares.size()), edges, from, to);
}

void cutBands(const DrawList& list, int height, int bands, std::vector<int>& edges, int from, int to) {
    std::vector<double> rate;
    rowCosts(list, height, rate);
    cutRows(rate, bands, edges, from, to);
}

int bandCount(std::uint64_t cost, int height, int workers) {
    const std::uint64_t byCost = std::max<std::uint64_t>(2, cost / kBandCost);
    const int byRows = std::max(1, height / kMinBandRows);
    return int(
        std::min<std::uint64_t>({byCost, std::uint64_t(byRows), std::uint64_t(std::max(1, workers * 4))}));
}

bool Rasterizer::lingerAfter(const std::atomic<std::uint32_t>& word, std::uint32_t woken,
                             std::uint64_t generation, int bands) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto over = start;
    bool done = false;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (word.load(std::memory_order_acquire) != woken)
                return true;
            _mm_pause();
        }
        const auto now = Clock::now();
        if (!done) {
            // Over once its bands are all drawn, or a later job has begun.
            done = (ticket_.load(std::memory_order_acquire) >> 32) != (generation & 0xFFFFFFFFu) ||
                   bandsDone_.load(std::memory_order_acquire) >= bands;
            if (done)
                over = now;
            else if (now - start > std::chrono::microseconds(kStragglerMicroseconds))
                return false;
        }
        if (done && now - over > std::chrono::microseconds(kLingerMicroseconds))
            return false;
    }
}

int threadsFor(std::uint64_t cost, int workers, std::uint64_t streamed) {
    streamed = std::min(streamed, cost);
    const std::uint64_t weighed = cost - streamed + streamed / kStreamedShare;
    if (workers <= 1 || weighed < kThreadedCost)
        return 1;
    return int(std::min<std::uint64_t>(std::uint64_t(workers), 1 + weighed / kThreadedCost));
}

void Rasterizer::workerLoop(int index) {
    WakeWord& wake = wakeWords_[std::size_t(index)];
    std::atomic<std::uint32_t>& word = wake.value;
    // The word starts at 0 (a thread may first run after it was bumped, even to stop it).
    std::uint32_t woken = 0;
    std::uint64_t ran = 0;
    bool linger = false;
    int lastBands = 0;
    for (;;) {
        // After a job whose caller said more follow, watch the word a while; then asleep until
        // the caller bumps the word: a worker without work takes no processor time.
        if (!(linger && lingerAfter(word, woken, ran, lastBands))) {
            wake.asleep.store(1, std::memory_order_seq_cst);
            while (word.load(std::memory_order_seq_cst) == woken)
                sleepWhile(word, woken);
            wake.asleep.store(0, std::memory_order_relaxed);
        }
        linger = false;
        woken = word.load(std::memory_order_acquire);
        Job job;
        std::uint64_t generation = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (quit_)
                return;
            generation = generation_;
            job = job_;
        }
        // Woken for a job that was finished without this worker and then for the next one: the
        // second wake finds the same job, with nothing left of it.
        if (generation == ran)
            continue;
        ran = generation;
        wakeHelpers(index, job.helpers);
        runBands(index, generation, job);
        linger = job.linger;
        lastBands = job.bands;
    }
}

void Rasterizer::execute(const RasterTarget& target, const DrawList& list, bool moreFollow) {
    execute(target, list, std::vector<Rect>{Rect{0, 0, target.width, target.height}}, moreFollow);
}

void Rasterizer::execute(const RasterTarget& target, const DrawList& list,
                         const std::vector<std::pair<int, int>>& rows, bool moreFollow) {
    std::vector<Rect> areas;
    areas.reserve(rows.size());
    for (const auto& [y0, y1] : rows)
        areas.push_back(Rect{0, y0, target.width, y1});
    execute(target, list, areas, moreFollow);
}

void Rasterizer::execute(const RasterTarget& target, const DrawList& list, const std::vector<Rect>& areas,
                         bool moreFollow) {
    if (list.empty() || target.height <= 0 || areas.empty())
        return;
    // The cost of the pixels drawn: each command's cost spread evenly over its bounds.
    std::uint64_t cost = 0, streamed = 0;
    for (const auto& c : list) {
        if (!c)
            continue;
        const Rect b = intersect(c->bounds, Rect{0, 0, target.width, target.height});
        if (b.empty())
            continue;
        std::uint64_t inside = 0;
        for (const Rect& a : areas) {
            if (a.bottom <= b.top || a.top >= b.bottom || a.right <= b.left || a.left >= b.right)
                continue;
            const Rect i = intersect(a, b);
            inside += std::uint64_t(i.width()) * std::uint64_t(i.height());
        }
        const std::uint64_t all = std::uint64_t(b.width()) * std::uint64_t(b.height());
        cost += c->cost * inside / all;
        streamed += std::min(c->streamed, c->cost) * inside / all;
    }
    int rowCount = 0;
    for (const Rect& a : areas)
        rowCount += a.height();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i])
            list[i]->inList(i > 0 ? list[i - 1].get() : nullptr,
                            i + 1 < list.size() ? list[i + 1].get() : nullptr, target.width, target.height);
    const auto touches = [](const DrawCommand& cmd, const Band& band) {
        return cmd.bounds.bottom > band.y0 && cmd.bounds.top < band.y1 && cmd.bounds.right > band.x0 &&
               cmd.bounds.left < band.x1;
    };
    // Small jobs are not worth waking the workers.
    const int threads = threadsFor(cost, workers_, streamed);
    const bool threaded = threads > 1 && rowCount >= 2 * kMinBandRows && areas.size() <= kMaxSpreadAreas;
    if (!threaded) {
        // Commands drawn over each other (a clear and what covers it) are replayed over slices of
        // rows that stay in the processor's cache, so that a pixel is fetched from memory once
        // and not once per command; bands are drawn the same whichever rows they hold.
        int drawing = 0;
        for (const auto& cmd : list)
            drawing += cmd && cmd->cost > 0;
        for (const Rect& a : areas) {
            const int slice =
                drawing > 1
                    ? std::max(kMinBandRows, int(kSliceBytes / (std::size_t(std::max(1, a.width())) * 4)))
                    : target.height;
            for (int y0 = a.top; y0 < a.bottom; y0 += slice) {
                const Band band{y0, std::min(a.bottom, y0 + slice), 0, a.left, a.right};
                for (const auto& cmd : list)
                    if (cmd && touches(*cmd, band))
                        cmd->draw(target, band);
            }
        }
        return;
    }
    ++splitJobs_;
    // Four bands a worker let a worker that finished a light band take another, and a worker held
    // up (a thread the system ran late on a busy machine) keeps back a smaller share of the job; a
    // light job gets fewer bands, and only as many workers are woken as its cost pays for.
    const int bands = bandCount(cost, rowCount, threads);
    bandRows_.clear();
    bandColumns_.clear();
    runs_.clear();
    // The rows' costs once for the job; each area is cut by them.
    rowCosts(list, target.height, rowCosts_);
    if (areas.size() == 1 && bands >= kTailBandsFrom * threads) {
        // A heavy job over one area: a run of equal cost for each worker, cut into bands that
        // grow smaller to its end (see kTailShares).
        const Rect& a = areas.front();
        cutRows(rowCosts_, threads, ownerEdges_, a.top, a.bottom);
        for (std::size_t w = 0; w + 1 < ownerEdges_.size(); ++w) {
            runs_.push_back(int(bandRows_.size()));
            cutRowsAt(rowCosts_, kTailShares, int(std::size(kTailShares)), edges_, ownerEdges_[w],
                      ownerEdges_[w + 1]);
            for (std::size_t i = 0; i + 1 < edges_.size(); ++i) {
                bandRows_.emplace_back(edges_[i], edges_[i + 1]);
                bandColumns_.emplace_back(a.left, a.right);
            }
        }
    } else {
        for (const Rect& a : areas) {
            // Each area gets bands in proportion to its rows (at least one).
            const int share =
                std::max(1, int(std::lround(double(bands) * double(a.height()) / double(rowCount))));
            cutRows(rowCosts_, share, edges_, a.top, a.bottom);
            for (std::size_t i = 0; i + 1 < edges_.size(); ++i) {
                bandRows_.emplace_back(edges_[i], edges_[i + 1]);
                bandColumns_.emplace_back(a.left, a.right);
            }
        }
        // (More runs than threads only where a run would hold more bands than its ticket can
        // count: the runs of no worker are drawn by the others.)
        const int owners =
            std::min(kMaxRuns, std::max(std::min(threads, int(bandRows_.size())),
                                        int((bandRows_.size() + kMaxRunBands - 1) / kMaxRunBands)));
        for (int w = 0; w < owners; ++w)
            runs_.push_back(int(std::int64_t(w) * std::int64_t(bandRows_.size()) / owners));
    }
    runs_.push_back(int(bandRows_.size()));
    Job job;
    job.target = &target;
    job.list = &list;
    job.bands = int(bandRows_.size());
    job.rows = bandRows_.data();
    job.columns = bandColumns_.data();
    job.owners = int(runs_.size()) - 1;
    job.runs = runs_.data();
    job.helpers = std::min(threads, job.owners) - 1;
    job.linger = moreFollow;
    std::uint64_t generation = 0;
    bandsDone_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = ++generation_;
        job_ = job;
        for (int w = 0; w < job.owners; ++w)
            tickets_[std::size_t(w)].value.store(((generation & 0xFFFFFFFFu) << 32) |
                                                     std::uint64_t(job.runs[w + 1] - job.runs[w]),
                                                 std::memory_order_relaxed);
        ticket_.store((generation & 0xFFFFFFFFu) << 32, std::memory_order_release);
    }
    wakeHelpers(0, job.helpers);
    runBands(0, generation, job);
    // The one that finishes the last band wakes this thread; in a chain of jobs it is watched
    // for a while first, so that the next job is not held up by this thread's wake-up.
    if (moreFollow) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::microseconds(kStragglerMicroseconds);
        while (bandsDone_.load(std::memory_order_acquire) < job.bands &&
               std::chrono::steady_clock::now() < until)
            for (int i = 0; i < 32; ++i)
                _mm_pause();
    }
    for (int done = bandsDone_.load(std::memory_order_acquire); done < job.bands;
         done = bandsDone_.load(std::memory_order_acquire))
        bandsDone_.wait(done, std::memory_order_acquire);
}

Rasterizer& rasterizer() {
    static Rasterizer pool;
    return pool;
}

} // namespace platform::gpu
