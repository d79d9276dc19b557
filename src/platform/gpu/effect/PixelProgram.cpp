// The pixel VM.
//   1. Sampling: addressing, point and bilinear reads
//   2. Instructions
//   3. Pass states and spans
//   4. Blending
#include "platform/gpu/effect/PixelProgram.h"

#include "platform/gpu/effect/PixelJit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
// Eight-pixel sampling, chosen at run time on processors that have it.
#define DW_VM_AVX2 1
#include <immintrin.h>
#endif

#if defined(__GNUC__) && !defined(__clang__)
// The instruction loops are the VM's hot path; let them be vectorised whatever the build type.
#pragma GCC optimize("O3")
#endif

namespace platform::gpu {

namespace {

// ---- 1. Sampling ---------------------------------------------------------------------------

struct ByteTable {
    // Entry i holds i / 255 as one rounded division, so 128 gives about 0.50196 and 255 gives
    // exactly 1. Point reads and unpack look channels up here, and pointGroupsAvx2 has to divide
    // in the same way to match these entries.
    float v[256] = {};
    ByteTable() {
        for (int i = 0; i < 256; ++i)
            v[i] = float(i) / 255.f;
    }
};
const ByteTable kByteToFloat;

// floor() without a library call: values of 2^23 and more are whole numbers already.
inline float fastFloor(float x) {
    // The negated test also catches NaN, which comes back unchanged. It keeps the int conversion
    // below in range, because a float outside int range has no defined conversion.
    if (!(std::fabs(x) < 8388608.f))
        return x;
    // Truncation goes towards zero, so negative fractions need a step down: -1.5 truncates to -1,
    // which is above -1.5, giving -2. Going through an int also turns an input of -0 into +0.
    float t = float(int(x));
    return t > x ? t - 1.f : t;
}
inline float fastCeil(float x) {
    if (!(std::fabs(x) < 8388608.f))
        return x;
    // The mirror of fastFloor: 1.25 truncates to 1, which is below it, giving 2. Inputs between -1
    // and 0 come out as +0 where the library's ceil gives -0, so code that has to match these bits
    // must do the same.
    float t = float(int(x));
    return t < x ? t + 1.f : t;
}

// Texel index of a scaled coordinate, safe for NaN and huge values (a float outside int range
// must never reach the conversion).
inline int floorToInt(float x) {
    // NaN fails this comparison and becomes index 0; very low values stop at -2^24. Below 2^24 in
    // size every int is exact as a float, so the floor step further down compares exact numbers,
    // and callers can add 1 to the result without overflow.
    if (!(x > -16777216.f))
        return x != x ? 0 : -16777216;
    if (x > 16777216.f)
        return 16777216;
    // The conversion truncates, so -0.25 becomes 0, which lies above it and is stepped down to -1.
    // Whole numbers are left as they are.
    int i = int(x);
    return float(i) > x ? i - 1 : i;
}

// The texel index to read for index i on an axis of the given size; -1 means the border colour.
inline int addressIndex(int i, int size, TextureAddress mode) {
    // An index inside the axis means itself in every mode, so the modes below deal only with i < 0
    // or i >= size. The size must be at least 1, because Wrap and Mirror divide by it.
    if (i >= 0 && i < size)
        return i;
    switch (mode) {
    case TextureAddress::Wrap: {
        // The remainder keeps the sign of i, so a negative one is moved up by one size. With size
        // 4, i = -1 gives -1 and then 3, and i = 5 gives 1.
        int m = i % size;
        return m < 0 ? m + size : m;
    }
    case TextureAddress::Mirror: {
        // One period is the image followed by its reflection. With size 4 the period is 8: i = 5
        // reads 8 - 1 - 5 = 2, and i = -1 becomes 7 and reads 0, so the edge texel appears twice
        // in a row.
        int period = 2 * size;
        int m = i % period;
        if (m < 0)
            m += period;
        return m < size ? m : period - 1 - m;
    }
    case TextureAddress::MirrorOnce: {
        // Reflects once about zero and then holds the last texel. With size 4, i = -1 reads 0 and
        // i = -4 reads 3, while i = -5 reflects to 4, past the end, and reads 3 as well.
        int m = i < 0 ? -i - 1 : i;
        return m < size ? m : size - 1;
    }
    case TextureAddress::Border:
        return -1;
    case TextureAddress::Clamp:
    default:
        // Unlisted modes behave as Clamp. The index is known to be outside here, so a value that
        // is not negative must lie past the end.
        return i < 0 ? 0 : size - 1;
    }
}

#if DW_VM_AVX2
// Tested once at start-up. The hand-written AVX2 functions below must be reached only behind this
// flag; executeInstruction needs no such test, since its clones are chosen by the processor when
// the program is loaded.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// Only negative indices are tested, as addressIndex gives -1 for the border and otherwise an index
// inside the axis. Rows are pitchPixels apart, which may be more than the width.
inline std::uint32_t fetch(const TextureView& t, int x, int y, std::uint32_t border) {
    if (x < 0 || y < 0)
        return border;
    return t.argb[std::size_t(y) * std::size_t(t.pitchPixels) + std::size_t(x)];
}

// Bilinear samples of pixels [begin, end), each addressed on its own. The reference for the
// grouped forms below, which must give the same floats bit for bit.
void bilinearScalar(const TextureView& t, const SamplerState& s, int begin, int end, const float* u,
                    const float* v, float* r, float* g, float* b, float* a) {
    const float w = float(t.width), h = float(t.height);
    const std::uint32_t border = s.borderColor;
    const int maxX = t.width - 1, maxY = t.height - 1;
    const std::size_t pitch = std::size_t(t.pitchPixels);
    for (int i = begin; i < end; ++i) {
        // Texel centres lie at half positions, hence the shift by 0.5. With width 4, u = 0.5 gives
        // fx = 1.5: texels 1 and 2, each with weight 0.5.
        float fx = u[i] * w - 0.5f, fy = v[i] * h - 0.5f;
        int x0 = floorToInt(fx), y0 = floorToInt(fy);
        float wx = fx - float(x0), wy = fy - float(y0);
        // Exactly 1 has to pass: fx = -2^-25 floors to -1, and fx + 1 rounds to 1, which puts the
        // whole weight on the right texel.
        if (!(wx >= 0.f && wx <= 1.f)) // NaN or out of range after clamping huge values
            wx = 0.f;
        if (!(wy >= 0.f && wy <= 1.f))
            wy = 0.f;
        std::uint32_t c00, c10, c01, c11;
        // The upper tests are strict because the texels at x0 + 1 and y0 + 1 are read too. An axis
        // of size 1 has a last index of 0 and therefore always takes the addressed path.
        if (x0 >= 0 && x0 < maxX && y0 >= 0 && y0 < maxY) {
            // All four texels inside: no addressing needed.
            const std::uint32_t* row = t.argb + std::size_t(y0) * pitch + std::size_t(x0);
            c00 = row[0];
            c10 = row[1];
            c01 = row[pitch];
            c11 = row[pitch + 1];
        } else {
            // Each neighbour is addressed separately, so a pair may straddle an edge: with Wrap
            // and width 4, x0 = 3 pairs column 3 with column 0, and with Border one of the pair
            // can be the border colour.
            int xa = addressIndex(x0, t.width, s.addressU), xb = addressIndex(x0 + 1, t.width, s.addressU);
            int ya = addressIndex(y0, t.height, s.addressV), yb = addressIndex(y0 + 1, t.height, s.addressV);
            c00 = fetch(t, xa, ya, border);
            c10 = fetch(t, xb, ya, border);
            c01 = fetch(t, xa, yb, border);
            c11 = fetch(t, xb, yb, border);
        }
        // The products of the two axes' weights sum to 1 before rounding. With wx = 0.25 and wy =
        // 0.5 they are 0.375, 0.125, 0.375 and 0.125.
        float w00 = (1.f - wx) * (1.f - wy), w10 = wx * (1.f - wy), w01 = (1.f - wx) * wy, w11 = wx * wy;
#if defined(__SSE2__)
        // The four channels of a texel side by side in one register: b, g, r, a.
        const __m128i zero = _mm_setzero_si128();
        // Interleaving with zero twice widens each byte to 16 and then 32 bits, keeping the order
        // from the lowest byte up, so one multiply weights a whole texel.
        auto lanes = [&](std::uint32_t c) {
            return _mm_cvtepi32_ps(
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), zero), zero));
        };
        // The order of the additions is part of the result: left pair, right pair, then both
        // together. Float addition is not associative, so the grouped forms add in this same order
        // to give the same bits.
        __m128 sum = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(lanes(c00), _mm_set1_ps(w00)), _mm_mul_ps(lanes(c10), _mm_set1_ps(w10))),
            _mm_add_ps(_mm_mul_ps(lanes(c01), _mm_set1_ps(w01)), _mm_mul_ps(lanes(c11), _mm_set1_ps(w11))));
        alignas(16) float bgra[4];
        // The sum is scaled once, by a product with 1 / 255. That may differ in the last bit from
        // the division behind the byte table, so the bilinear forms must all keep the product.
        _mm_store_ps(bgra, _mm_mul_ps(sum, _mm_set1_ps(1.f / 255.f)));
        b[i] = bgra[0];
        g[i] = bgra[1];
        r[i] = bgra[2];
        a[i] = bgra[3];
#else
        const float* tab = kByteToFloat.v;
        // Without SSE2 the channels are weighted one by one from the byte table, already divided
        // by 255. The grouped forms are not built in this case, so this need only agree with
        // itself.
        auto mix = [&](int shift) {
            return tab[(c00 >> shift) & 0xFF] * w00 + tab[(c10 >> shift) & 0xFF] * w10 +
                   tab[(c01 >> shift) & 0xFF] * w01 + tab[(c11 >> shift) & 0xFF] * w11;
        };
        a[i] = mix(24);
        r[i] = mix(16);
        g[i] = mix(8);
        b[i] = mix(0);
#endif
    }
}

#if defined(__SSE2__)
// The grouped forms work on pixels side by side: one lane per pixel, every channel in its own
// register, with the scalar form's operations in the scalar form's order, so the floats agree bit
// for bit. A group whose pixels all read four texels inside the image needs no addressing; any
// other group goes through bilinearScalar. They return the first pixel they left undone.

// Four pixels a step from begin.
int bilinearGroupsSse2(const TextureView& t, const SamplerState& s, int begin, int n, const float* u,
                       const float* v, float* r, float* g, float* b, float* a) {
    const __m128 w = _mm_set1_ps(float(t.width)), h = _mm_set1_ps(float(t.height));
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.f), zero = _mm_setzero_ps();
    const __m128 inv255 = _mm_set1_ps(1.f / 255.f);
    // The last column and row, compared strictly below, so that the right and lower neighbours of
    // an accepted texel exist.
    const __m128i maxX = _mm_set1_epi32(t.width - 1), maxY = _mm_set1_epi32(t.height - 1);
    const __m128i minusOne = _mm_set1_epi32(-1), byteMask = _mm_set1_epi32(0xFF);
    const std::size_t pitch = std::size_t(t.pitchPixels);
    int i = begin;
    for (; i + 4 <= n; i += 4) {
        const __m128 fx = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(u + i), w), half);
        const __m128 fy = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(v + i), h), half);
        // floor: truncate, then step down where truncation went up. NaN and huge values give
        // INT_MIN, which fails the inside test.
        __m128i x0 = _mm_cvttps_epi32(fx), y0 = _mm_cvttps_epi32(fy);
        // A true comparison is all ones, which is -1 as an integer, so adding the mask subtracts
        // one. For fx = -0.25 the truncated 0 lies above it and becomes -1.
        x0 = _mm_add_epi32(x0, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(x0), fx)));
        y0 = _mm_add_epi32(y0, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(y0), fy)));
        const __m128i inside =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(x0, minusOne), _mm_cmpgt_epi32(maxX, x0)),
                          _mm_and_si128(_mm_cmpgt_epi32(y0, minusOne), _mm_cmpgt_epi32(maxY, y0)));
        // The mask has one bit per byte, so 0xFFFF means that all four lanes passed. One pixel at
        // an edge sends the whole group to the scalar form, after which the loop goes on with the
        // next four.
        if (_mm_movemask_epi8(inside) != 0xFFFF) {
            bilinearScalar(t, s, i, i + 4, u, v, r, g, b, a);
            continue;
        }
        __m128 wx = _mm_sub_ps(fx, _mm_cvtepi32_ps(x0)), wy = _mm_sub_ps(fy, _mm_cvtepi32_ps(y0));
        // Anding with the range masks keeps a weight within 0 to 1 and turns anything else into
        // +0, as the scalar form's two tests do.
        wx = _mm_and_ps(wx, _mm_and_ps(_mm_cmpge_ps(wx, zero), _mm_cmple_ps(wx, one)));
        wy = _mm_and_ps(wy, _mm_and_ps(_mm_cmpge_ps(wy, zero), _mm_cmple_ps(wy, one)));
        const __m128 ox = _mm_sub_ps(one, wx), oy = _mm_sub_ps(one, wy);
        const __m128 w00 = _mm_mul_ps(ox, oy), w10 = _mm_mul_ps(wx, oy);
        const __m128 w01 = _mm_mul_ps(ox, wy), w11 = _mm_mul_ps(wx, wy);
        // SSE2 has no gather, so the indices go through memory and the sixteen texels are fetched
        // one at a time. Only the arithmetic is done four pixels at once.
        alignas(16) std::int32_t xs[4], ys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
        alignas(16) std::uint32_t q00[4], q10[4], q01[4], q11[4];
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t* row = t.argb + std::size_t(ys[k]) * pitch + std::size_t(xs[k]);
            q00[k] = row[0];
            q10[k] = row[1];
            q01[k] = row[pitch];
            q11[k] = row[pitch + 1];
        }
        const __m128i c00 = _mm_load_si128(reinterpret_cast<const __m128i*>(q00));
        const __m128i c10 = _mm_load_si128(reinterpret_cast<const __m128i*>(q10));
        const __m128i c01 = _mm_load_si128(reinterpret_cast<const __m128i*>(q01));
        const __m128i c11 = _mm_load_si128(reinterpret_cast<const __m128i*>(q11));
        // Shifting and masking leaves one channel of the four pixels as integers 0 to 255; the
        // conversion to float is exact, so the first rounding is in the weighted products, as in
        // the scalar form.
        auto channel = [&](int shift) {
            auto f = [&](__m128i c) {
                return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(c, shift), byteMask));
            };
            const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(f(c00), w00), _mm_mul_ps(f(c10), w10)),
                                          _mm_add_ps(_mm_mul_ps(f(c01), w01), _mm_mul_ps(f(c11), w11)));
            return _mm_mul_ps(sum, inv255);
        };
        _mm_storeu_ps(b + i, channel(0));
        _mm_storeu_ps(g + i, channel(8));
        _mm_storeu_ps(r + i, channel(16));
        _mm_storeu_ps(a + i, channel(24));
    }
    // At most three pixels remain for the caller, which hands them to bilinearScalar.
    return i;
}
#endif

#if DW_VM_AVX2
// Eight pixels a step from 0, the texels gathered; the caller checked the CPU and that every
// texel index fits 31 bits.
__attribute__((target("avx2"))) int bilinearGroupsAvx2(const TextureView& t, const SamplerState& s, int n,
                                                       const float* u, const float* v, float* r, float* g,
                                                       float* b, float* a) {
    const __m256 w = _mm256_set1_ps(float(t.width)), h = _mm256_set1_ps(float(t.height));
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.f), zero = _mm256_setzero_ps();
    const __m256 inv255 = _mm256_set1_ps(1.f / 255.f);
    const __m256i maxX = _mm256_set1_epi32(t.width - 1), maxY = _mm256_set1_epi32(t.height - 1);
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i pitch = _mm256_set1_epi32(t.pitchPixels);
    const __m256i pitch1 = _mm256_set1_epi32(t.pitchPixels + 1);
    const int* base = reinterpret_cast<const int*>(t.argb);
    const std::size_t rowPitch = std::size_t(t.pitchPixels);
    const __m256i step1 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i step2 = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
    const __m256i seven = _mm256_set1_epi32(7);
    // One past the last texel: rows beyond the width need not exist after the last row.
    const std::size_t imageEnd = std::size_t(t.height - 1) * rowPitch + std::size_t(t.width);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 fx = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(u + i), w), half);
        const __m256 fy = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(v + i), h), half);
        __m256i x0 = _mm256_cvttps_epi32(fx), y0 = _mm256_cvttps_epi32(fy);
        x0 = _mm256_add_epi32(x0, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(x0), fx, _CMP_GT_OQ)));
        y0 = _mm256_add_epi32(y0, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(y0), fy, _CMP_GT_OQ)));
        const __m256i inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(x0, minusOne), _mm256_cmpgt_epi32(maxX, x0)),
            _mm256_and_si256(_mm256_cmpgt_epi32(y0, minusOne), _mm256_cmpgt_epi32(maxY, y0)));
        // One failing lane is enough to send all eight pixels through the scalar form. Past this
        // point, x0 + 1 and y0 + 1 are inside the image for every lane, and the loads below rely
        // on that.
        if (_mm256_movemask_epi8(inside) != -1) {
            bilinearScalar(t, s, i, i + 8, u, v, r, g, b, a);
            continue;
        }
        __m256 wx = _mm256_sub_ps(fx, _mm256_cvtepi32_ps(x0)), wy = _mm256_sub_ps(fy, _mm256_cvtepi32_ps(y0));
        wx = _mm256_and_ps(
            wx, _mm256_and_ps(_mm256_cmp_ps(wx, zero, _CMP_GE_OQ), _mm256_cmp_ps(wx, one, _CMP_LE_OQ)));
        wy = _mm256_and_ps(
            wy, _mm256_and_ps(_mm256_cmp_ps(wy, zero, _CMP_GE_OQ), _mm256_cmp_ps(wy, one, _CMP_LE_OQ)));
        // Byte k of each texel into its own 32-bit lane with one shuffle.
        auto bytes = [&](__m256i c, int k) __attribute__((target("avx2"))) {
            // A shuffle index with its top bit set writes a zero byte, which widens the picked
            // byte to 32 bits. The pattern is written twice because this shuffle works within each
            // 128-bit half: k = 2 picks bytes 2, 6, 10 and 14 of each.
            const char z = char(0x80);
            const __m256i pick = _mm256_setr_epi8(char(k), z, z, z, char(k + 4), z, z, z, char(k + 8), z, z,
                                                  z, char(k + 12), z, z, z, char(k), z, z, z, char(k + 4), z,
                                                  z, z, char(k + 8), z, z, z, char(k + 12), z, z, z);
            return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(c, pick));
        };
        // Lane 0 copied to all lanes. The offsets from it show whether the group's texels form a
        // pattern that plain loads can cover; rowMask is -1 when all eight pixels read the same
        // row.
        const __m256i firstX = _mm256_permutevar8x32_epi32(x0, _mm256_setzero_si256());
        const __m256i sameRow =
            _mm256_cmpeq_epi32(y0, _mm256_permutevar8x32_epi32(y0, _mm256_setzero_si256()));
        const __m256i offset = _mm256_sub_epi32(x0, firstX);
        const int rowMask = _mm256_movemask_epi8(sameRow);
        const __m256 onCentre =
            _mm256_and_ps(_mm256_cmp_ps(wx, zero, _CMP_EQ_OQ), _mm256_cmp_ps(wy, zero, _CMP_EQ_OQ));
        if (_mm256_movemask_ps(onCentre) == 0xFF) {
            // Every pixel on a texel's centre (taps a whole number of texels apart): the weights are
            // 1, 0, 0, 0, and the weighted sum is the first texel exactly.
            __m256i c;
            // Offsets 0 to 7 on one row mean eight neighbouring texels. Each passed the inside
            // test, so a single load cannot leave the row.
            if (rowMask == -1 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(offset, step1)) == -1)
                c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                    t.argb + std::size_t(_mm256_extract_epi32(y0, 0)) * rowPitch +
                    std::size_t(_mm256_extract_epi32(x0, 0))));
            else
                c = _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(y0, pitch), x0), 4);
            _mm256_storeu_ps(b + i, _mm256_mul_ps(bytes(c, 0), inv255));
            _mm256_storeu_ps(g + i, _mm256_mul_ps(bytes(c, 1), inv255));
            _mm256_storeu_ps(r + i, _mm256_mul_ps(bytes(c, 2), inv255));
            _mm256_storeu_ps(a + i, _mm256_mul_ps(bytes(c, 3), inv255));
            continue;
        }
        const __m256 ox = _mm256_sub_ps(one, wx), oy = _mm256_sub_ps(one, wy);
        const __m256 w00 = _mm256_mul_ps(ox, oy), w10 = _mm256_mul_ps(wx, oy);
        const __m256 w01 = _mm256_mul_ps(ox, wy), w11 = _mm256_mul_ps(wx, wy);
        // A weight of 0 in every pixel (taps on texel centres across or down) makes its texels'
        // products +0, and adding +0 to a sum of non-negative products leaves it as it is: those
        // texels need not be read.
        const bool secondRow = _mm256_movemask_ps(_mm256_cmp_ps(wy, zero, _CMP_EQ_OQ)) != 0xFF;
        // This only spares the right-hand gathers. The load paths read the right texels
        // regardless, and the sum then leaves them out.
        const bool secondColumn = _mm256_movemask_ps(_mm256_cmp_ps(wx, zero, _CMP_EQ_OQ)) != 0xFF;
        const std::size_t firstIndex =
            std::size_t(_mm256_extract_epi32(y0, 0)) * rowPitch + std::size_t(_mm256_extract_epi32(x0, 0));
        // The zeros merely give the skipped texels a value; channel leaves out the products of
        // those not read.
        __m256i c00, c10 = _mm256_setzero_si256(), c01 = _mm256_setzero_si256(), c11 = _mm256_setzero_si256();
        // One row and texels one or two apart (any span drawn at the source's scale or at half of
        // it): plain loads instead of gathers.
        if (rowMask == -1 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(offset, step1)) == -1) {
            // The lanes start at x0 to x0 + 7, so the loads at row and row + 1 reach x0 + 8 at
            // most. That is the last lane's right neighbour, which the inside test guarantees.
            const std::uint32_t* row = t.argb + std::size_t(_mm256_extract_epi32(y0, 0)) * rowPitch +
                                       std::size_t(_mm256_extract_epi32(x0, 0));
            c00 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
            c10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 1));
            if (secondRow) {
                c01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + rowPitch));
                c11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + rowPitch + 1));
            }
        } else if (rowMask == -1 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(offset, step2)) == -1) {
            const std::uint32_t* row = t.argb + std::size_t(_mm256_extract_epi32(y0, 0)) * rowPitch +
                                       std::size_t(_mm256_extract_epi32(x0, 0));
            // Sixteen neighbours: the even ones are the left texels, the odd ones the right.
            auto split =
                [](const std::uint32_t* p, __m256i& even, __m256i& odd) __attribute__((target("avx2"))) {
                // Sixteen texels p0 to p15 are split. The shuffles pick within each 128-bit half,
                // giving p0 p2 p8 p10 | p4 p6 p12 p14 for the even ones; the permutation 0xD8
                // swaps the middle 64-bit pairs to restore p0 p2 p4 up to p14. The float registers
                // only carry the bits, and no arithmetic touches them.
                const __m256 lo = _mm256_loadu_ps(reinterpret_cast<const float*>(p));
                const __m256 hi = _mm256_loadu_ps(reinterpret_cast<const float*>(p + 8));
                even = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0x88)), 0xD8);
                odd = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0xDD)), 0xD8);
            };
            split(row, c00, c10);
            if (secondRow)
                split(row + rowPitch, c01, c11);
        } else if (rowMask == -1 &&
                   _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpgt_epi32(offset, minusOne),
                                                         _mm256_cmpgt_epi32(seven, offset))) == -1 &&
                   firstIndex + rowPitch + 8 <= imageEnd) {
            // One row and every left texel within six of the first (a span drawn larger than the
            // source, as an enlargement reads it): eight texels of each row hold all of them.
            const __m256i right = _mm256_add_epi32(offset, _mm256_set1_epi32(1));
            // This load may run past the width into the pitch or the next row; such texels are
            // loaded but not picked. The test against imageEnd covers the row below as well, so
            // neither load passes the last texel.
            const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.argb + firstIndex));
            c00 = _mm256_permutevar8x32_epi32(top, offset);
            c10 = _mm256_permutevar8x32_epi32(top, right);
            if (secondRow) {
                const __m256i bottom =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.argb + firstIndex + rowPitch));
                c01 = _mm256_permutevar8x32_epi32(bottom, offset);
                c11 = _mm256_permutevar8x32_epi32(bottom, right);
            }
        } else {
            // The index is worked out in 32 bits, which is why sampleTexture takes this path only
            // for images of fewer than 2^31 texels, pitch included.
            const __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(y0, pitch), x0);
            c00 = _mm256_i32gather_epi32(base, idx, 4);
            if (secondColumn)
                c10 = _mm256_i32gather_epi32(base + 1, idx, 4);
            if (secondRow) {
                c01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(idx, pitch), 4);
                if (secondColumn)
                    c11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(idx, pitch1), 4);
            }
        }
        // The same sums as the scalar form; the products of texels not read are the +0 they add.
        auto channel = [&](int k) __attribute__((target("avx2"))) {
            auto f = [&](__m256i c) __attribute__((target("avx2"))) {
                return bytes(c, k);
            };
            // The additions that remain keep the scalar order. Leaving a product out is exact
            // because the others are not negative, so the sum is never the -0 that adding +0 would
            // change.
            __m256 sum;
            if (!secondRow)
                sum = secondColumn ? _mm256_add_ps(_mm256_mul_ps(f(c00), w00), _mm256_mul_ps(f(c10), w10))
                                   : _mm256_mul_ps(f(c00), w00);
            else if (!secondColumn)
                sum = _mm256_add_ps(_mm256_mul_ps(f(c00), w00), _mm256_mul_ps(f(c01), w01));
            else
                sum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(f(c00), w00), _mm256_mul_ps(f(c10), w10)),
                                    _mm256_add_ps(_mm256_mul_ps(f(c01), w01), _mm256_mul_ps(f(c11), w11)));
            return _mm256_mul_ps(sum, inv255);
        };
        _mm256_storeu_ps(b + i, channel(0));
        _mm256_storeu_ps(g + i, channel(1));
        _mm256_storeu_ps(r + i, channel(2));
        _mm256_storeu_ps(a + i, channel(3));
    }
    return i;
}
#endif

#if DW_VM_AVX2
// Nearest-texel samples, eight pixels a step from 0, for groups whose texels all lie inside the
// image; any other group is left to the caller's loop (returned: the first pixel left undone, and
// the groups done are marked in done). The same floats as the scalar loop: one rounded multiply
// for the position and channel / 255 as one rounded division, as the byte table holds it.
__attribute__((target("avx2"))) void pointGroupsAvx2(const TextureView& t, int n, const float* u,
                                                     const float* v, float* r, float* g, float* b, float* a,
                                                     std::uint8_t* done) {
    const __m256 w = _mm256_set1_ps(float(t.width)), h = _mm256_set1_ps(float(t.height));
    // Despite the names these are the sizes, not the last indices: a point read takes a single
    // texel, so x may go up to width - 1 under the strict comparison.
    const __m256i maxX = _mm256_set1_epi32(t.width), maxY = _mm256_set1_epi32(t.height);
    const __m256i minusOne = _mm256_set1_epi32(-1), byteMask = _mm256_set1_epi32(0xFF);
    const __m256i pitch = _mm256_set1_epi32(t.pitchPixels);
    const __m256i step1 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 k255 = _mm256_set1_ps(255.f);
    const int* base = reinterpret_cast<const int*>(t.argb);
    for (int i = 0; i + 8 <= n; i += 8) {
        // There is no half-texel shift here: the texel containing the position is taken. With
        // width 4, u = 0.3 gives 1.2 and reads texel 1.
        const __m256 fx = _mm256_mul_ps(_mm256_loadu_ps(u + i), w);
        const __m256 fy = _mm256_mul_ps(_mm256_loadu_ps(v + i), h);
        // floor as in floorToInt; NaN and huge values give INT_MIN, which fails the inside test.
        __m256i x = _mm256_cvttps_epi32(fx), y = _mm256_cvttps_epi32(fy);
        x = _mm256_add_epi32(x, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(x), fx, _CMP_GT_OQ)));
        y = _mm256_add_epi32(y, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(y), fy, _CMP_GT_OQ)));
        const __m256i inside =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(x, minusOne), _mm256_cmpgt_epi32(maxX, x)),
                             _mm256_and_si256(_mm256_cmpgt_epi32(y, minusOne), _mm256_cmpgt_epi32(maxY, y)));
        // The group's mark in done stays 0, and sampleTexture reads its pixels one by one with
        // full addressing.
        if (_mm256_movemask_epi8(inside) != -1)
            continue;
        __m256i c;
        const __m256i firstX = _mm256_permutevar8x32_epi32(x, _mm256_setzero_si256());
        const __m256i firstY = _mm256_permutevar8x32_epi32(y, _mm256_setzero_si256());
        const __m256i sameRow = _mm256_cmpeq_epi32(y, firstY);
        const __m256i inOrder = _mm256_cmpeq_epi32(_mm256_sub_epi32(x, firstX), step1);
        // Eight neighbours on one row, as at the source's own scale, need one load. Any other
        // arrangement of inside texels is gathered.
        if (_mm256_movemask_epi8(_mm256_and_si256(sameRow, inOrder)) == -1) {
            c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                t.argb + std::size_t(_mm256_extract_epi32(y, 0)) * std::size_t(t.pitchPixels) +
                std::size_t(_mm256_extract_epi32(x, 0))));
        } else {
            c = _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(y, pitch), x), 4);
        }
        auto channel = [&](int shift) __attribute__((target("avx2"))) {
            return _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, shift), byteMask)),
                                 k255);
        };
        _mm256_storeu_ps(a + i, channel(24));
        _mm256_storeu_ps(r + i, channel(16));
        _mm256_storeu_ps(g + i, channel(8));
        _mm256_storeu_ps(b + i, channel(0));
        done[i / 8] = 1;
    }
}
#endif

} // namespace

void sampleTexture(const TextureView& t, const SamplerState& s, int n, const float* u, const float* v,
                   float* r, float* g, float* b, float* a) {
    // A view without usable texels reads as opaque black, whatever the sampler state says, the
    // border colour included.
    if (!t.valid()) {
        for (int i = 0; i < n; ++i) {
            r[i] = g[i] = b[i] = 0.f;
            a[i] = 1.f;
        }
        return;
    }
    const float w = float(t.width), h = float(t.height);
    const std::uint32_t border = s.borderColor;
    const float* tab = kByteToFloat.v;
    if (!s.bilinear()) {
        // Groups of eight that lie inside are read eight at a time; the rest one by one.
        std::uint8_t done[SpanScratch::kLanes / 8 + 1] = {};
        // The done marks cover kLanes pixels, so a longer batch sets this to 0 and is read wholly
        // by the scalar loop. For n = 13 within that limit, one group is offered and the last five
        // pixels are read singly.
        const int grouped = n <= SpanScratch::kLanes ? n - n % 8 : 0;
#if DW_VM_AVX2
        if (kHasAvx2 && grouped > 0 &&
            std::size_t(t.height) * std::size_t(t.pitchPixels) < (std::size_t(1) << 31))
            pointGroupsAvx2(t, grouped, u, v, r, g, b, a, done);
#endif
        for (int i = 0; i < n; ++i) {
            // Groups start at multiples of eight, so a finished one is met at its first pixel.
            // Adding 7, with the loop's own step, moves on to the next group.
            if (i < grouped && done[i / 8]) {
                i += 7;
                continue;
            }
            int x = addressIndex(floorToInt(u[i] * w), t.width, s.addressU);
            int y = addressIndex(floorToInt(v[i] * h), t.height, s.addressV);
            std::uint32_t c = fetch(t, x, y, border);
            a[i] = tab[c >> 24];
            r[i] = tab[(c >> 16) & 0xFF];
            g[i] = tab[(c >> 8) & 0xFF];
            b[i] = tab[c & 0xFF];
        }
        return;
    }
    // Each stage continues where the previous one stopped. With n = 15 on AVX2, the eight-pixel
    // form does 0 to 7, the SSE2 form 8 to 11 and the scalar form 12 to 14.
    int i = 0;
#if DW_VM_AVX2
    if (kHasAvx2 && std::size_t(t.height) * std::size_t(t.pitchPixels) < (std::size_t(1) << 31))
        i = bilinearGroupsAvx2(t, s, n, u, v, r, g, b, a);
#endif
#if defined(__SSE2__)
    i = bilinearGroupsSse2(t, s, i, n, u, v, r, g, b, a);
#endif
    bilinearScalar(t, s, i, n, u, v, r, g, b, a);
}
// ---- 2. Instructions -----------------------------------------------------------------------

int operandCount(Op op) {
    // Operations not listed count as having two operands, Tex with its u and v among them. A new
    // operation with one or three must be added here, or executeInstruction and inputsReadBy will
    // look at the wrong registers.
    switch (op) {
    case Op::Mov:
    case Op::Neg:
    case Op::Abs:
    case Op::Frac:
    case Op::Floor:
    case Op::Ceil:
    case Op::Trunc:
    case Op::Sin:
    case Op::Cos:
    case Op::Tan:
    case Op::Exp:
    case Op::Exp2:
    case Op::Log:
    case Op::Log2:
    case Op::Sqrt:
    case Op::Rsqrt:
    case Op::Sign:
    case Op::Saturate:
    case Op::Not:
        return 1;
    case Op::Mad:
    case Op::Select:
        return 3;
    default:
        return 2;
    }
}

namespace {

// The __restrict promises that the result overlaps no operand, which lets the loop be vectorised
// without a test. An instruction that overwrites its own source would break that promise.
template <class F> inline void unary(int n, float* __restrict d, const float* a, F f) {
    for (int i = 0; i < n; ++i)
        d[i] = f(a[i]);
}
template <class F> inline void binary(int n, float* __restrict d, const float* a, const float* b, F f) {
    for (int i = 0; i < n; ++i)
        d[i] = f(a[i], b[i]);
}
inline float truthOf(bool b) {
    return b ? 1.f : 0.f;
}

} // namespace

#if DW_VM_AVX2
// The lanes loops eight floats a step where the processor allows; every operation is a single
// rounded one (no fused multiply-add), so results do not depend on the processor.
__attribute__((target_clones("avx2", "default")))
#endif
void executeInstruction(const Instruction& in, int n, float* const* regs, const PassState* pass) {
    // Unused operands stay null. Tex has three more result registers, which are looked up in its
    // own case.
    float* d = regs[in.dst];
    const float* a = regs[in.a];
    const float* b = operandCount(in.op) >= 2 ? regs[in.b] : nullptr;
    const float* c = operandCount(in.op) >= 3 ? regs[in.c] : nullptr;
    switch (in.op) {
    case Op::Mov:
        unary(n, d, a, [](float x) { return x; });
        break;
    case Op::Add:
        binary(n, d, a, b, [](float x, float y) { return x + y; });
        break;
    case Op::Sub:
        binary(n, d, a, b, [](float x, float y) { return x - y; });
        break;
    case Op::Mul:
        binary(n, d, a, b, [](float x, float y) { return x * y; });
        break;
    case Op::Div:
        binary(n, d, a, b, [](float x, float y) { return x / y; });
        break;
    case Op::Mad:
        for (int i = 0; i < n; ++i)
            d[i] = a[i] * b[i] + c[i];
        break;
    case Op::Neg:
        unary(n, d, a, [](float x) { return -x; });
        break;
    case Op::Min:
        // The comparison is false for NaN, so the first operand is returned when either one is
        // NaN: min(1, NaN) is 1 and min(NaN, 1) is NaN. Max follows the same rule, and KMin and
        // KMax reproduce both.
        binary(n, d, a, b, [](float x, float y) { return y < x ? y : x; });
        break;
    case Op::Max:
        binary(n, d, a, b, [](float x, float y) { return y > x ? y : x; });
        break;
    case Op::Abs:
        unary(n, d, a, [](float x) { return std::fabs(x); });
        break;
    case Op::Frac:
        // Measured from the floor, so the result for negatives is positive: -0.25 gives 0.75. An
        // infinite input gives NaN, being infinity minus infinity.
        unary(n, d, a, [](float x) { return x - fastFloor(x); });
        break;
    case Op::Floor:
        unary(n, d, a, [](float x) { return fastFloor(x); });
        break;
    case Op::Ceil:
        unary(n, d, a, [](float x) { return fastCeil(x); });
        break;
    case Op::Trunc:
        unary(n, d, a, [](float x) { return std::trunc(x); });
        break;
    case Op::Sin:
        unary(n, d, a, [](float x) { return std::sin(x); });
        break;
    case Op::Cos:
        unary(n, d, a, [](float x) { return std::cos(x); });
        break;
    case Op::Tan:
        unary(n, d, a, [](float x) { return std::tan(x); });
        break;
    case Op::Pow:
        binary(n, d, a, b, [](float x, float y) { return std::pow(x, y); });
        break;
    case Op::Exp:
        unary(n, d, a, [](float x) { return std::exp(x); });
        break;
    case Op::Exp2:
        unary(n, d, a, [](float x) { return std::exp2(x); });
        break;
    case Op::Log:
        unary(n, d, a, [](float x) { return std::log(x); });
        break;
    case Op::Log2:
        unary(n, d, a, [](float x) { return std::log2(x); });
        break;
    case Op::Sqrt:
        unary(n, d, a, [](float x) { return std::sqrt(x); });
        break;
    case Op::Rsqrt:
        // Two rounded steps, not the processor's approximate reciprocal root, whose result can
        // vary between processors. An input of 0 gives infinity and a negative one gives NaN.
        unary(n, d, a, [](float x) { return 1.f / std::sqrt(x); });
        break;
    case Op::Sign:
        // NaN fails both comparisons and gives 0, as either zero does.
        unary(n, d, a, [](float x) { return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f); });
        break;
    case Op::Fmod:
        // The result takes the sign of x: fmod(-1.5, 1) is -0.5, where Frac of -1.5 is 0.5.
        binary(n, d, a, b, [](float x, float y) { return std::fmod(x, y); });
        break;
    case Op::Saturate:
        // Testing x > 0 first sends NaN to 0; a test for x < 0 would let it through to the other
        // branch.
        unary(n, d, a, [](float x) { return x > 0.f ? (x < 1.f ? x : 1.f) : 0.f; });
        break;
    case Op::Lt:
        binary(n, d, a, b, [](float x, float y) { return truthOf(x < y); });
        break;
    case Op::Le:
        binary(n, d, a, b, [](float x, float y) { return truthOf(x <= y); });
        break;
    case Op::Gt:
        binary(n, d, a, b, [](float x, float y) { return truthOf(x > y); });
        break;
    case Op::Ge:
        binary(n, d, a, b, [](float x, float y) { return truthOf(x >= y); });
        break;
    case Op::Eq:
        binary(n, d, a, b, [](float x, float y) { return truthOf(x == y); });
        break;
    case Op::Ne:
        binary(n, d, a, b, [](float x, float y) { return truthOf(x != y); });
        break;
    case Op::And:
        // Truth is "not equal to 0", so NaN counts as true and -0 as false. Or, Not and Select
        // follow the same rule, and so must their wide kernels.
        binary(n, d, a, b, [](float x, float y) { return truthOf(x != 0.f && y != 0.f); });
        break;
    case Op::Or:
        binary(n, d, a, b, [](float x, float y) { return truthOf(x != 0.f || y != 0.f); });
        break;
    case Op::Not:
        unary(n, d, a, [](float x) { return truthOf(x == 0.f); });
        break;
    case Op::Select:
        for (int i = 0; i < n; ++i)
            d[i] = a[i] != 0.f ? b[i] : c[i];
        break;
    case Op::Tex: {
        static const TextureView kNone;
        const TextureView* view = &kNone;
        SamplerState state;
        // Without a pass, a program or a matching sampler the read goes to the default view with a
        // default state. While makePassState runs the uniform code, the state's program pointer is
        // still null, so this test fails there.
        if (pass && pass->program && in.sampler < pass->program->samplers.size()) {
            state = pass->program->samplers[in.sampler].state;
            if (in.sampler < pass->textures.size())
                view = &pass->textures[in.sampler];
        }
        // Operands a and b are the u and v rows. One read fills four registers, which need not be
        // next to each other.
        sampleTexture(*view, state, n, a, b, d, regs[in.dst1], regs[in.dst2], regs[in.dst3]);
        break;
    }
    }
}

// ---- 3. Pass states and spans --------------------------------------------------------------

unsigned inputsReadBy(const PixelProgram& program) {
    // A kept value above 0xF means the mask is not worked out yet. Threads that get here together
    // may each compute it, but they store the same number, so relaxed ordering is enough.
    if (const unsigned kept = program.inputsReadKept.value.load(std::memory_order_relaxed); kept <= 0xFu)
        return kept;
    unsigned mask = 0;
    // Bit k stands for register inputBase + k, in the order u0, v0, u1, v1. A program that reads
    // only v0 and u1 gets 2 + 4 = 6.
    auto note = [&](int reg) {
        const int k = reg - program.inputBase;
        if (k >= 0 && k < 4)
            mask |= 1u << k;
    };
    for (const Instruction& in : program.code) {
        const int operands = in.op == Op::Tex ? 2 : operandCount(in.op);
        note(in.a);
        if (operands >= 2)
            note(in.b);
        if (operands >= 3)
            note(in.c);
    }
    // An output may name an input register directly, with no instruction touching it, so the
    // outputs count as reads too.
    for (std::uint16_t reg : program.output)
        note(reg);
    program.inputsReadKept.value.store(mask, std::memory_order_relaxed);
    return mask;
}

std::shared_ptr<const PassState> makePassState(std::shared_ptr<const PixelProgram> program,
                                               std::span<const float> constants,
                                               std::vector<TextureView> textures, BlendState blend) {
    // Serials start at 1 and are not reused within the process. SpanScratch keeps the last one to
    // tell whether its broadcast uniforms still belong to the pass; an address would not do, as a
    // freed state's memory can be used again.
    static std::atomic<std::uint64_t> serials{0};
    auto state = std::make_shared<PassState>();
    state->serial = ++serials;
    state->blend = blend;
    state->textures = std::move(textures);
    if (program) {
        // One view per sampler: extra textures are dropped, and missing ones become default views.
        state->textures.resize(program->samplers.size());
        std::vector<float>& values = state->uniformValues;
        // Uniform registers are numbered from 0. All start at 0, then take the program's constants
        // and the caller's parameters, and only then does the uniform code run, since it may read
        // both.
        values.assign(std::size_t(program->uniformRegisterCount), 0.f);
        for (const auto& k : program->constants)
            values[k.reg] = k.value;
        // An offset past the end of the caller's constants loads 0, so a short constant block is
        // allowed.
        for (const auto& p : program->parameterLoads)
            values[p.reg] = p.offset < constants.size() ? constants[p.offset] : 0.f;
        // Each register here is a single float, so the same instruction code runs with n = 1. The
        // pointers go straight into uniformValues, which must not be resized until the loop below
        // has finished.
        std::vector<float*> regs(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            regs[i] = &values[i];
        for (const auto& in : program->uniformCode)
            executeInstruction(in, 1, regs.data(), state.get());
    }
    state->program = std::move(program);
    return state;
}

namespace {

inline std::uint32_t toByte(float x) {
    // Saturate (NaN becomes 0), then round to the nearest of 256 steps.
    x = x > 0.f ? (x < 1.f ? x : 1.f) : 0.f;
    // Adding 0.5 before truncation rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The
    // saturated input keeps the result within 0 to 255.
    return std::uint32_t(x * 255.f + 0.5f);
}

// Colours of n pixels as 0xAARRGGBB, each channel by toByte.
void packColors(int n, const float* r, const float* g, const float* b, const float* a, std::uint32_t* o) {
    int i = 0;
#if defined(__SSE2__)
    // max returns its second operand for NaN, so NaN saturates to 0 as in toByte.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
    const __m128 scale = _mm_set1_ps(255.f), half = _mm_set1_ps(0.5f);
    auto bytes = [&](const float* p) {
        const __m128 x = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), zero), one);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, scale), half));
    };
    for (; i + 4 <= n; i += 4) {
        // Each lane is already within 0 to 255, so the shifted channels cannot overlap and need no
        // masking.
        const __m128i c =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi32(bytes(a + i), 24), _mm_slli_epi32(bytes(r + i), 16)),
                         _mm_or_si128(_mm_slli_epi32(bytes(g + i), 8), bytes(b + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), c);
    }
#endif
    // The remaining pixels, at most three with SSE2 and all of them without it. toByte uses the
    // same steps, so a pixel's colour does not depend on its place in the span.
    for (; i < n; ++i)
        o[i] = (toByte(a[i]) << 24) | (toByte(r[i]) << 16) | (toByte(g[i]) << 8) | toByte(b[i]);
}

} // namespace

// ---- 3a. Wide kernels ----------------------------------------------------------------------
//
// The common operations as loops of eight lanes a step, called through a table made once per
// program: no decoding per instruction, no tail loop (register rows are padded to whole steps) and
// no test for overlapping operands. Each gives the floats executeInstruction gives, bit for bit:
// the same single rounded operations, with min, max and the comparisons ordered as there.

namespace {

// The environment is read once at start-up. The kernels stay on when DW_VM_PLAIN is unset, empty
// or begins with 0; other values, such as 1, start them off.
std::atomic<bool> gWideKernels{[] {
    const char* v = std::getenv("DW_VM_PLAIN");
    return !(v && *v && *v != '0');
}()};

#if DW_VM_AVX2

using Kernel = void (*)(int, float*, const float*, const float*, const float*);

// Enables AVX2 for single functions, so the rest of the file can still run on processors without
// it. It is undefined again once the kernels are written.
#define DW_AVX2 __attribute__((target("avx2")))

// One loop shared by the kernels, with the operation inlined through Op::run. Operands beyond the
// arity are passed as x without reading their pointers.
template <int Arity, class Op>
DW_AVX2 void wideKernel(int n, float* d, const float* a, const float* b, const float* c) {
    // Whole steps only: n = 12 would read and write sixteen lanes. The caller must round n up to a
    // multiple of eight and own that much of every row.
    for (int i = 0; i < n; i += 8) {
        const __m256 x = _mm256_loadu_ps(a + i);
        const __m256 y = Arity >= 2 ? _mm256_loadu_ps(b + i) : x;
        const __m256 z = Arity >= 3 ? _mm256_loadu_ps(c + i) : x;
        _mm256_storeu_ps(d + i, Op::run(x, y, z));
    }
}

// A comparison gives all ones or all zeros; anding it with the bits of 1.0 leaves exactly 1 or +0,
// as truthOf does.
DW_AVX2 inline __m256 truth(__m256 mask) {
    return _mm256_and_ps(mask, _mm256_set1_ps(1.f));
}
// The unordered form of "not equal" is true for NaN, as != is in the instruction loop.
DW_AVX2 inline __m256 nonZero(__m256 x) {
    return _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_NEQ_UQ);
}

struct KMov {
    DW_AVX2 static __m256 run(__m256 a, __m256, __m256) { return a; }
};
struct KAdd {
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256) { return _mm256_add_ps(a, b); }
};
struct KSub {
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256) { return _mm256_sub_ps(a, b); }
};
struct KMul {
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256) { return _mm256_mul_ps(a, b); }
};
struct KDiv {
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256) { return _mm256_div_ps(a, b); }
};
struct KMad {
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256 c) { return _mm256_add_ps(_mm256_mul_ps(a, b), c); }
};
struct KNeg {
    // Flipping the sign bit turns 0 into -0 as unary minus does; subtracting from 0 would give +0.
    DW_AVX2 static __m256 run(__m256 a, __m256, __m256) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.f)); }
};
struct KAbs {
    DW_AVX2 static __m256 run(__m256 a, __m256, __m256) { return _mm256_andnot_ps(_mm256_set1_ps(-0.f), a); }
};
// b < a ? b : a and b > a ? b : a, as the instruction loop has them.
struct KMin {
    // The instruction returns its second operand for NaN and for equal values, so swapping the
    // operands makes that a, the same choice as the scalar comparison.
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256) { return _mm256_min_ps(b, a); }
};
struct KMax {
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256) { return _mm256_max_ps(b, a); }
};
struct KSaturate {
    DW_AVX2 static __m256 run(__m256 a, __m256, __m256) {
        const __m256 below = _mm256_min_ps(a, _mm256_set1_ps(1.f)); // a < 1 ? a : 1
        // For NaN the minimum above gives 1, but the ordered comparison is false and clears the
        // lane to +0. Zero and negative values are cleared in the same way.
        return _mm256_and_ps(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ), below);
    }
};
template <int Predicate> struct KCompare {
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256) { return truth(_mm256_cmp_ps(a, b, Predicate)); }
};
struct KAnd {
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256) {
        return truth(_mm256_and_ps(nonZero(a), nonZero(b)));
    }
};
struct KOr {
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256) {
        return truth(_mm256_or_ps(nonZero(a), nonZero(b)));
    }
};
struct KNot {
    DW_AVX2 static __m256 run(__m256 a, __m256, __m256) {
        return truth(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_EQ_OQ));
    }
};
struct KSelect {
    // The blend looks at each lane's sign bit, which the all-ones mask sets, and then takes b;
    // elsewhere it takes c.
    DW_AVX2 static __m256 run(__m256 a, __m256 b, __m256 c) { return _mm256_blendv_ps(c, b, nonZero(a)); }
};

#undef DW_AVX2

/// The wide kernel of an operation, or null where the instruction loop runs it.
Kernel wideKernelOf(Op op) {
    switch (op) {
    case Op::Mov:
        return wideKernel<1, KMov>;
    case Op::Add:
        return wideKernel<2, KAdd>;
    case Op::Sub:
        return wideKernel<2, KSub>;
    case Op::Mul:
        return wideKernel<2, KMul>;
    case Op::Div:
        return wideKernel<2, KDiv>;
    case Op::Mad:
        return wideKernel<3, KMad>;
    case Op::Neg:
        return wideKernel<1, KNeg>;
    case Op::Abs:
        return wideKernel<1, KAbs>;
    case Op::Min:
        return wideKernel<2, KMin>;
    case Op::Max:
        return wideKernel<2, KMax>;
    case Op::Saturate:
        return wideKernel<1, KSaturate>;
    case Op::Lt:
        return wideKernel<2, KCompare<_CMP_LT_OQ>>;
    case Op::Le:
        return wideKernel<2, KCompare<_CMP_LE_OQ>>;
    case Op::Gt:
        return wideKernel<2, KCompare<_CMP_GT_OQ>>;
    case Op::Ge:
        return wideKernel<2, KCompare<_CMP_GE_OQ>>;
    case Op::Eq:
        return wideKernel<2, KCompare<_CMP_EQ_OQ>>;
    case Op::Ne:
        // The one unordered predicate in this list: a comparison with NaN is false for the other
        // five and true for Ne, as in C++.
        return wideKernel<2, KCompare<_CMP_NEQ_UQ>>;
    case Op::And:
        return wideKernel<2, KAnd>;
    case Op::Or:
        return wideKernel<2, KOr>;
    case Op::Not:
        return wideKernel<1, KNot>;
    case Op::Select:
        return wideKernel<3, KSelect>;
    default:
        // Tex, the rounding operations, Sign, Fmod and the functions from the maths library end
        // here and run through executeInstruction, which gives the reference floats anyway.
        return nullptr;
    }
}

#endif

} // namespace

void setWideKernels(bool enabled) {
    // Relaxed ordering is enough, as no other data depends on the flag. runSpan reads it once per
    // call for the interpreter, so a span under way does not change its kernels halfway.
    gWideKernels.store(enabled, std::memory_order_relaxed);
}

bool wideKernelsActive() {
#if DW_VM_AVX2
    return kHasAvx2 && gWideKernels.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void SpanScratch::fillOutConstantRows(int count, unsigned constantRows, const float*& v0, const float*& v1) {
    // Inputs are numbered u0, v0, u1, v1, so the v rows are bits 1 and 3: constantRows = 2 marks
    // v0 alone. For a marked row only v[0] is read, and the rest of the caller's array need not
    // exist.
    for (int k : {1, 3}) {
        const float*& v = k == 1 ? v0 : v1;
        if (!(constantRows & (1u << k)) || !v)
            continue;
        std::vector<float>& values = rowValues_[k == 1 ? 0 : 1];
        values.assign(std::size_t(count), v[0]);
        // The caller's pointer now refers to memory owned by the scratch, valid until the next
        // fill of the same row.
        v = values.data();
    }
}

void runSpan(const PassState& pass, int count, const float* u0, const float* v0, const float* u1,
             const float* v1, std::uint32_t* out, SpanScratch& s, unsigned constantRows) {
    const PixelProgram* prog = pass.program.get();
    // An empty span or a state without a program leaves the output untouched.
    if (!prog || count <= 0)
        return;
    if (detail::runSpanNative(pass, count, u0, v0, u1, v1, out, s, constantRows))
        return;
    // The interpreter reads every pixel's coordinates: a v given as one value is filled out.
    s.fillOutConstantRows(count, constantRows, v0, v1);
    constexpr int L = SpanScratch::kLanes;
    static_assert(L % 8 == 0, "register rows are whole steps of eight lanes");
    const std::size_t regCount = std::size_t(prog->registerCount);
    // Four more rows hold the inputs of a chunk that ends inside a step of eight.
    if (s.storage_.size() < (regCount + 4) * L) {
        // Reassigning the storage wipes the broadcast uniform rows, so the remembered program is
        // cleared to make the test below fill them again.
        s.storage_.assign((regCount + 4) * L, 0.f);
        s.broadcastProgram_ = nullptr;
    }
    if (s.zeros_.size() < std::size_t(L))
        s.zeros_.assign(L, 0.f);
    s.regs_.resize(regCount);
    // Register r owns L floats starting at r * L. The table is rebuilt on every call because
    // storage_ may have moved, and the chunk loop points the four input registers elsewhere.
    for (std::size_t r = 0; r < regCount; ++r)
        s.regs_[r] = s.storage_.data() + r * L;
    float* tailInputs = s.storage_.data() + regCount * L;
    const bool wide = wideKernelsActive();
    // Spans of one pass share the broadcast uniforms, so filling them is paid once per pass. That
    // relies on the per-pixel code not writing uniform registers. A change of the wide setting
    // also comes here, since the kernel table must be remade.
    if (s.broadcastSerial_ != pass.serial || s.broadcastProgram_ != prog || s.wide_ != wide) {
        for (int r = 0; r < prog->uniformRegisterCount; ++r)
            std::fill_n(s.regs_[r], L, pass.uniformValues[std::size_t(r)]);
        s.broadcastSerial_ = pass.serial;
        s.broadcastProgram_ = prog;
        s.wide_ = wide;
        // Null entries mean executeInstruction. The table stores a neutral function pointer type,
        // and each entry must be cast back to Kernel before the call.
        s.kernels_.assign(prog->code.size(), nullptr);
#if DW_VM_AVX2
        if (wide)
            for (std::size_t k = 0; k < prog->code.size(); ++k)
                s.kernels_[k] = reinterpret_cast<void (*)()>(wideKernelOf(prog->code[k].op));
#endif
    }
    float** regs = s.regs_.data();
    const int in = prog->inputBase;
    const std::size_t codeSize = prog->code.size();
    const Instruction* code = prog->code.data();
    for (int start = 0; start < count; start += L) {
        const int n = std::min(L, count - start);
        // Rounds up to whole steps of eight: n = 13 gives 20 with its low three bits cleared,
        // which is 16.
        const int steps = (n + 7) & ~7;
        // Inputs are read in place from the caller's arrays; no instruction writes them. A chunk
        // that ends inside a step reads copies, so the kernels never read past the caller's end.
        const float* inputs[4] = {u0 + start, v0 + start, u1 ? u1 + start : s.zeros_.data(),
                                  v1 ? v1 + start : s.zeros_.data()};
        for (int k = 0; k < 4; ++k) {
            // Only the wide kernels go past n, so the plain loop reads the caller's arrays
            // directly. The shared row of zeros already has L floats and needs no copy.
            if (wide && steps != n && inputs[k] != s.zeros_.data()) {
                float* copy = tailInputs + k * L;
                std::copy_n(inputs[k], n, copy);
                std::fill(copy + n, copy + steps, 0.f);
                inputs[k] = copy;
            }
            regs[in + k] = const_cast<float*>(inputs[k]);
        }
        for (std::size_t k = 0; k < codeSize; ++k) {
            const Instruction& instr = code[k];
#if DW_VM_AVX2
            if (void (*fn)() = s.kernels_[k]) {
                // Every operand field is looked up in the table, used or not, so even a
                // one-operand instruction must hold valid register numbers in b and c. The lanes
                // from n up to steps are computed and then ignored, as packColors takes only n.
                reinterpret_cast<Kernel>(fn)(steps, regs[instr.dst], regs[instr.a], regs[instr.b],
                                             regs[instr.c]);
                continue;
            }
#endif
            executeInstruction(instr, n, regs, &pass);
        }
        const float* r = regs[prog->output[0]];
        const float* g = regs[prog->output[1]];
        const float* b = regs[prog->output[2]];
        const float* a = regs[prog->output[3]];
        packColors(n, r, g, b, a, out + start);
    }
}

void runSpan(const PassState& pass, int count, const float* u0, const float* v0, const float* u1,
             const float* v1, std::uint32_t* outArgb, unsigned constantRows) {
    // Each thread keeps its own registers and broadcast uniforms between calls, so spans can be
    // shaded on several threads without locking, and a run of spans from one pass reuses the
    // setup.
    thread_local SpanScratch scratch;
    runSpan(pass, count, u0, v0, u1, v1, outArgb, scratch, constantRows);
}

// ---- 4. Blending ---------------------------------------------------------------------------

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

inline Rgba unpack(std::uint32_t c) {
    const float* t = kByteToFloat.v;
    return {t[(c >> 16) & 0xFF], t[(c >> 8) & 0xFF], t[c & 0xFF], t[c >> 24]};
}

// Gives one factor per channel, for the source and the destination alike. s and d are the two
// colours before blending, whichever side the factor is for.
inline Rgba factor(BlendFactor f, const Rgba& s, const Rgba& d) {
    switch (f) {
    case BlendFactor::Zero:
        return {0, 0, 0, 0};
    case BlendFactor::One:
        return {1, 1, 1, 1};
    case BlendFactor::SrcColor:
        return s;
    case BlendFactor::InvSrcColor:
        return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case BlendFactor::SrcAlpha:
        return {s.a, s.a, s.a, s.a};
    case BlendFactor::InvSrcAlpha:
        return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case BlendFactor::DestAlpha:
        return {d.a, d.a, d.a, d.a};
    case BlendFactor::InvDestAlpha:
        return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case BlendFactor::DestColor:
        return d;
    case BlendFactor::InvDestColor:
        return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    case BlendFactor::SrcAlphaSat: {
        // Colour is limited by the room left in the destination's alpha, while alpha itself has
        // factor 1: a source alpha of 0.75 over a destination alpha of 0.5 gives 0.5 for the
        // colours.
        float f2 = std::min(s.a, 1 - d.a);
        return {f2, f2, f2, 1};
    }
    }
    // A value outside the enumeration acts as One.
    return {1, 1, 1, 1};
}

} // namespace

void blendSpan(const BlendState& blend, int count, const std::uint32_t* src, std::uint32_t* dest) {
    if (!blend.enabled) {
        // With blending off the source replaces the destination, alpha included. A negative count
        // copies nothing.
        std::copy_n(src, std::max(count, 0), dest);
        return;
    }
    for (int i = 0; i < count; ++i) {
        Rgba s = unpack(src[i]), d = unpack(dest[i]);
        Rgba fs = factor(blend.src, s, d), fd = factor(blend.dest, s, d);
        // Sums above 1 saturate in toByte. With SrcAlpha and InvSrcAlpha, 0x80FF0000 over
        // 0xFF0000FF gives red 128, blue 127 and alpha 0.252 + 0.498 = 0.75, or 191: 0xBF80007F.
        // Alpha goes through the same factors as the colours.
        dest[i] = (toByte(s.a * fs.a + d.a * fd.a) << 24) | (toByte(s.r * fs.r + d.r * fd.r) << 16) |
                  (toByte(s.g * fs.g + d.g * fd.g) << 8) | toByte(s.b * fs.b + d.b * fd.b);
    }
}

} // namespace platform::gpu
