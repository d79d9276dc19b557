#pragma once
// What a pass state's colour depends on, found by reading its program rather than by running it.
//
// The per-pixel code is walked once with the pass's uniform register values, tracking for every
// register which sampler slots its value can depend on, the range its values lie in and whether
// they are always finite. A product with a factor that is zero for every pixel (a uniform 0, or a
// value proven to be 0) of a factor proven finite is ±0 whatever the texels are; a sum with such a
// zero is the other operand. So a slot whose texels reach the colour only through such a product
// (a mix by a weight of 0, say) does not shape the colour. Only the sign of a zero may still
// depend on it, which the colour's rounding to 8 bits does not see.
//
// The answer holds for every texel value and every texture coordinate. It is conservative: a slot
// not named is proven not to change any pixel's colour; a slot named may or may not.
#include "platform/gpu/effect/PixelProgram.h"

#include "platform/base/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gpu {

/// Bit i set: the texels of sampler slot i can change a colour the pass writes (slots from 63 on
/// share bit 63). A pass without a program gives 0.
std::uint64_t samplersShapingColour(const PassState& pass);

/// The values one texture coordinate input takes over the pixels a draw shades.
struct TexCoordRange {
    double lo = 0.0;
    double hi = 0.0;
};

/// The texels of sampler slot `slot`'s texture that the pass may read, as a rectangle of that
/// texture, when its texture coordinate inputs (u0, v0, u1, v1) stay in the given ranges: the
/// bilinear neighbours and the addressing included. The whole texture when that cannot be shown
/// (coordinates not bounded, or outside the texture with an addressing other than clamping), empty
/// when the slot is never sampled or has no texture. Like the colour's dependencies, the answer
/// holds for every texel value.
Rect texelsSampled(const PassState& pass, std::size_t slot, const std::array<TexCoordRange, 4>& inputs);

/// Per register of the program, whether its value as the per-pixel code ends is a finite number
/// in [-0.001, 1.001] at every pixel, whatever the parameters, texels and texture coordinates:
/// texels, saturated values, sums of such values with weights adding up to at most 1, and
/// lerp(a, b, t) of such a and b by such a t (a + (b - a) * t, within a few roundings of a value
/// between a and b). Such a value rounds to the same 8 bits whether or not it is first clamped
/// to 0..1 (anything in (-0.5, 255.5) / 255 does).
std::vector<bool> registersNearUnitRange(const PixelProgram& program);

} // namespace platform::gpu
