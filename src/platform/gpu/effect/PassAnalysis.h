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

#include <cstdint>

namespace platform::gpu {

/// Bit i set: the texels of sampler slot i can change a colour the pass writes (slots from 63 on
/// share bit 63). A pass without a program gives 0.
std::uint64_t samplersShapingColour(const PassState& pass);

} // namespace platform::gpu
