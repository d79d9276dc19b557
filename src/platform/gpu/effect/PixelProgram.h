#pragma once
// The pixel VM: compiled pixel shaders as register programs that run over spans of pixels.
//
// A PixelProgram is a straight-line list of scalar instructions. Every register holds one float
// per pixel of a chunk (structure of arrays), and every instruction runs over the whole chunk, so
// the cost of decoding an instruction is shared by many pixels. Control flow has been resolved by
// the compiler (loops unrolled, branches turned into selects), so there are no jumps.
//
// Registers come in three groups, in this order of numbering:
//   [0, uniformRegisterCount)          constants, parameter values and values computed only from
//                                      them; the same for every pixel of a pass
//   [inputBase, inputBase + 4)         the texture coordinates u0, v0, u1, v1 of the pixel
//   [inputBase + 4, registerCount)     temporaries, reused once their value is dead
//
// Threads: a PixelProgram and a PassState never change after they are made, so any number of
// threads may run spans of the same pass at once, each with its own SpanScratch.
#include "platform/base/Types.h"
#include "platform/gpu/GpuTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform::gpu {

/// What the VM samples: a 32-bit ARGB image, rows pitchPixels apart. The image is borrowed; the
/// optional keepAlive is held by every pass state that uses the view, for owners that want to
/// make sure the pixels outlive a recorded draw.
struct TextureView {
    const std::uint32_t* argb = nullptr;
    int width = 0;
    int height = 0;
    int pitchPixels = 0;
    std::shared_ptr<const void> keepAlive;
    /// Where the pixels come from, for telling whether a pass samples what it sampled before:
    /// the texture's serial and its content version, which keepAlive keeps alive (0 and null: not
    /// known, and the pass is then never taken as the same).
    std::uint64_t serial = 0;
    const std::uint64_t* version = nullptr;

    bool valid() const { return argb != nullptr && width > 0 && height > 0 && pitchPixels >= width; }
};

/// Filter kinds with the numbers effect files and device states use.
enum class TextureFilter : std::uint8_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };
/// Addressing modes with the numbers effect files and device states use.
enum class TextureAddress : std::uint8_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };

/// How a sampler reads its texture. Sampling uses level 0 with bilinear filtering when the
/// minification or magnification filter is not Point/None, and the nearest texel otherwise.
/// Texel centres lie at (i + 0.5) / size.
struct SamplerState {
    TextureFilter minFilter = TextureFilter::Point;
    TextureFilter magFilter = TextureFilter::Point;
    TextureFilter mipFilter = TextureFilter::None;
    TextureAddress addressU = TextureAddress::Wrap;
    TextureAddress addressV = TextureAddress::Wrap;
    Color borderColor = 0;

    bool bilinear() const {
        auto lin = [](TextureFilter f) { return f != TextureFilter::Point && f != TextureFilter::None; };
        return lin(minFilter) || lin(magFilter);
    }
};

/// VM operations. Each works on one float per pixel; comparisons and logic give 1.0 or 0.0 and
/// take any non-zero value as true.
enum class Op : std::uint8_t {
    Mov,
    Add,
    Sub,
    Mul,
    Div,
    Mad,
    Neg,
    Min,
    Max,
    Abs,
    Frac,
    Floor,
    Ceil,
    Trunc,
    Sin,
    Cos,
    Tan,
    Pow,
    Exp,
    Exp2,
    Log,
    Log2,
    Sqrt,
    Rsqrt,
    Sign,
    Fmod,
    Saturate,
    Lt,
    Le,
    Gt,
    Ge,
    Eq,
    Ne,
    And,
    Or,
    Not,
    Select,
    // Samples sampler slot `sampler` at (a, b); writes r, g, b, a to dst, dst1, dst2, dst3.
    Tex,
};

/// Number of register operands an operation reads (a, b, c in that order).
int operandCount(Op op);

/// One instruction: dst = op(a, b, c). Select picks b where a is true, else c; Mad is a * b + c.
struct Instruction {
    Op op = Op::Mov;
    std::uint8_t sampler = 0;
    std::uint16_t dst = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    std::uint16_t dst1 = 0;
    std::uint16_t dst2 = 0;
    std::uint16_t dst3 = 0;
};

struct PixelProgram;
class PixelJit;

/// The native code of a program (see PixelJit.h), made on its first use and kept with it. A copy
/// or an assigned program starts without code and compiles its own. Any thread.
class PixelJitSlot {
public:
    PixelJitSlot();
    PixelJitSlot(const PixelJitSlot&);
    PixelJitSlot& operator=(const PixelJitSlot&);
    ~PixelJitSlot();

    /// The program's native code, compiled on the first call; null where it runs interpreted.
    const PixelJit* get(const PixelProgram& program) const;
    /// Why the program runs interpreted (empty when it has native code); compiles it first.
    std::string fallbackReason(const PixelProgram& program) const;

private:
    void compileOnce(const PixelProgram& program) const;
    mutable std::mutex mutex_;
    mutable std::atomic<int> state_{0}; ///< 0 not compiled yet, 1 compiled, 2 runs interpreted
    mutable std::unique_ptr<PixelJit> code_;
    mutable std::string reason_;
};

/// A compiled pixel shader. Made by the effect compiler; immutable afterwards.
struct PixelProgram {
    struct ConstantLoad {
        std::uint16_t reg = 0;
        float value = 0.f;
    };
    struct ParameterLoad {
        std::uint16_t reg = 0;
        std::uint32_t offset = 0; ///< index into the effect's parameter constants
    };
    struct SamplerSlot {
        int parameter = -1; ///< the effect's sampler parameter behind this slot
        SamplerState state;
    };

    std::vector<ConstantLoad> constants;
    std::vector<ParameterLoad> parameterLoads;
    std::vector<Instruction> uniformCode; ///< run once per pass state, on uniform registers only
    std::vector<Instruction> code;        ///< run for every pixel
    std::vector<SamplerSlot> samplers;
    int uniformRegisterCount = 0;
    int inputBase = 0;
    int registerCount = 0;
    /// Registers holding the output colour red, green, blue and alpha.
    std::array<std::uint16_t, 4> output{};
    /// The per-pixel code as native code, made on first use.
    PixelJitSlot jit;
    /// inputsReadBy's answer once asked; every pass state of the program asks the same. A copy
    /// (made to be changed) asks again.
    struct KeptMask {
        mutable std::atomic<unsigned> value{~0u}; ///< above 0xF: not asked yet
        KeptMask() = default;
        KeptMask(const KeptMask&) {}
        KeptMask& operator=(const KeptMask&) {
            value.store(~0u, std::memory_order_relaxed);
            return *this;
        }
    };
    KeptMask inputsReadKept;
};

/// Everything a pass needs to shade pixels, fixed when the pass begins (or changes are committed):
/// the program, the uniform register values computed from the parameters, the texture of each
/// sampler slot and the blend state the pass sets.
struct PassState {
    std::shared_ptr<const PixelProgram> program;
    std::vector<float> uniformValues;
    std::vector<TextureView> textures; ///< one per program sampler slot; invalid views read black
    BlendState blend;
    std::uint64_t serial = 0; ///< unique per made state; lets scratch buffers skip re-broadcasting
};

/// The texture coordinates the program's per-pixel code reads: bit 0 u0, bit 1 v0, bit 2 u1,
/// bit 3 v1.
unsigned inputsReadBy(const PixelProgram& program);

/// Makes a pass state: runs the program's uniform code on the given parameter constants.
/// constants: the effect's parameter values (offsets as in ParameterLoad); shorter input reads 0.
/// textures: one view per sampler slot (missing ones read as black).
std::shared_ptr<const PassState> makePassState(std::shared_ptr<const PixelProgram> program,
                                               std::span<const float> constants,
                                               std::vector<TextureView> textures, BlendState blend);

class SpanScratch;
namespace detail {
bool runSpanNative(const PassState& pass, int count, const float* u0, const float* v0, const float* u1,
                   const float* v1, std::uint32_t* outArgb, SpanScratch& scratch, unsigned constantRows);
} // namespace detail

/// Per-thread working memory of runSpan. Reusable across calls and passes; not shareable
/// between threads running at the same time.
class SpanScratch {
public:
    /// Pixels per chunk: every instruction loops over this many floats at most.
    static constexpr int kLanes = 128;

    SpanScratch() = default;
    SpanScratch(const SpanScratch&) = delete;
    SpanScratch& operator=(const SpanScratch&) = delete;

private:
    friend void runSpan(const PassState&, int, const float*, const float*, const float*, const float*,
                        std::uint32_t*, SpanScratch&, unsigned);
    friend bool detail::runSpanNative(const PassState&, int, const float*, const float*, const float*,
                                      const float*, std::uint32_t*, SpanScratch&, unsigned);
    /// Points v0 and v1 (bits 1 and 3 of constantRows: given as one value) at their value
    /// filled out to count floats.
    void fillOutConstantRows(int count, unsigned constantRows, const float*& v0, const float*& v1);
    // v0 and v1 filled out to a span's length where they came as one value (see runSpan).
    std::vector<float> rowValues_[2];
    std::vector<float> storage_;
    std::vector<float*> regs_;
    std::vector<float> zeros_;
    std::uint64_t broadcastSerial_ = 0;
    const PixelProgram* broadcastProgram_ = nullptr;
    bool wide_ = false;
    std::vector<void (*)()> kernels_; ///< per instruction: its wide kernel, or null
    // The native code's pass data (constants, uniforms, samplers) and register homes.
    std::vector<float> nativeData_;
    std::uint64_t nativeSerial_ = 0;
    const PixelProgram* nativeProgram_ = nullptr;
    bool nativeUsable_ = false;
};

/// The values a v coordinate given as one value holds at least (see runSpan's constantRows).
constexpr int kRowValuesGiven = 32;

/// Shades count pixels: runs the pass's program with the texture coordinates (u0[i], v0[i]) and
/// (u1[i], v1[i]) of each pixel and writes its colour, saturated to 0..1 and rounded to 8 bits a
/// channel, as 0xAARRGGBB to outArgb[i]. u1/v1 may be null (read as 0). No blending is done here:
/// see blendSpan. Any thread; the scratch must be this thread's.
/// constantRows: bit 1 (v0), bit 3 (v1): the coordinate is the same at every pixel, and its array
/// holds it only in its first min(count, kRowValuesGiven) entries.
void runSpan(const PassState& pass, int count, const float* u0, const float* v0, const float* u1,
             const float* v1, std::uint32_t* outArgb, SpanScratch& scratch, unsigned constantRows = 0);

/// Whether runSpan runs the common operations with its wide kernels (eight lanes a step, on
/// processors with AVX2) rather than the instruction loop; both give the same floats. On by
/// default; off when the environment sets DW_VM_PLAIN=1, or by setWideKernels(false), which tests
/// use to compare the two. Any thread.
void setWideKernels(bool enabled);
bool wideKernelsActive();

/// The same with a scratch buffer kept per calling thread.
void runSpan(const PassState& pass, int count, const float* u0, const float* v0, const float* u1,
             const float* v1, std::uint32_t* outArgb, unsigned constantRows = 0);

/// Blends count source colours into dest by the blend state (a copy when blending is off).
/// Channels are blended in 0..1, saturated and rounded to 8 bits. Any thread.
void blendSpan(const BlendState& blend, int count, const std::uint32_t* src, std::uint32_t* dest);

/// Runs one instruction over n lanes. regs[r] points at register r's lanes. pass supplies the
/// textures for Tex and may be null (Tex then reads black). Used by the VM and by the compiler to
/// fold constants with exactly the VM's arithmetic.
void executeInstruction(const Instruction& in, int n, float* const* regs, const PassState* pass);

/// Samples a view n times at (u[i], v[i]) into the four channel arrays (0..1 floats).
void sampleTexture(const TextureView& view, const SamplerState& state, int n, const float* u, const float* v,
                   float* r, float* g, float* b, float* a);

} // namespace platform::gpu
