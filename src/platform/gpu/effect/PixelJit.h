#pragma once
// Native code for pixel programs: each program's per-pixel code compiled once to a function that
// shades sixteen pixels a step with AVX-512 (eight with AVX2 where the processor has no AVX-512),
// giving the interpreter's colours bit for bit.
//
// The program's registers live in vector registers while they are in use and in a per-thread
// scratch area otherwise; uniform registers are read from a block broadcast once per pass.
// Additions, products, comparisons, selects and the point and bilinear texture reads with Clamp
// and Border addressing are compiled inline; every other operation (the transcendentals, fmod,
// reads with Wrap or Mirror addressing) calls the interpreter's own code for the step's lanes, so
// every program can be compiled.
//
// Each program has a second entry for spans along one row of the screen: what depends only on
// uniforms and on the v coordinates (the arithmetic on them, and the rows and row weights of the
// reads that clamp down) is worked out once before its loop, which leaves for the general code at
// the first step whose v coordinates differ in any bit from the first step's.
//
// Eight-lane code has both entries also for two vectors of pixels a step: the program twice, each
// instruction followed by its copy for the second vector, so that the processor finds two
// independent chains of operations close together (the sixteen-lane code's steps are as long
// and shade as many pixels). The last pixels of a span are shaded by a step ending at its end,
// over pixels already shaded, which come out the same.
//
// runSpan uses the native code where it can: on processors with AVX2, unless the environment
// sets DW_VM_JIT=0 or DW_VM_PLAIN=1, or setJitEnabled(false) or setWideKernels(false) was called.
// A program that cannot be compiled runs interpreted, with one log line saying why.
#include "platform/gpu/effect/PixelProgram.h"

#include <cstdint>
#include <string>

namespace platform::gpu {

/// Turns the native code on or off for the whole process (for tests that compare it with the
/// interpreter). On by default unless DW_VM_JIT=0 is set. Any thread.
void setJitEnabled(bool enabled);

/// Whether runSpan runs programs as native code: enabled, the wide kernels active (see
/// setWideKernels) and the processor has AVX2. Any thread.
bool jitActive();

/// Lanes of the code compiled from now on: 16 (AVX-512, where the processor has it; the default
/// unless the environment sets DW_VM_JIT_LANES=8) or 8 (AVX2). Programs compiled earlier keep
/// theirs. For tests and benchmarks that compare the two. Any thread.
void setJitLanes(int lanes);

/// The lanes of the program's native code (compiling it first), 0 where it runs interpreted.
int jitLanes(const PixelProgram& program);

/// Compiles the program if that was not tried yet and says why it runs interpreted: empty when
/// it has native code. Any thread.
std::string jitFallbackReason(const PixelProgram& program);

namespace detail {
/// Shades the span with the program's native code; false (nothing written) where the span must
/// run interpreted: the native code is off or missing, or a texture the native code reads inline
/// is not bound. Called by runSpan.
/// constantRows as runSpan takes it.
bool runSpanNative(const PassState& pass, int count, const float* u0, const float* v0, const float* u1,
                   const float* v1, std::uint32_t* outArgb, SpanScratch& scratch, unsigned constantRows);
} // namespace detail

} // namespace platform::gpu
