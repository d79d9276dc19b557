// Native code for pixel programs.
//   1. Settings and the per-thread pass data
//   2. The code generator: register cache, operations, texture reads, colour packing
//   3. Compiling once per program
//   4. Shading a span
//
// Every operation is emitted as the same single rounded AVX operations in the same order as the
// interpreter (executeInstruction, bilinearScalar, the point read and packColors), so the colours
// agree bit for bit; where a colour is proven to end within a hair of 0..1, its clamp before the
// rounding to 8 bits, which changes none of them, is left out. No fused multiply-add is used
// anywhere.
#include "platform/gpu/effect/PixelJit.h"
#include "platform/gpu/effect/PassAnalysis.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#define DW_VM_NATIVE 1
#include <xbyak/xbyak.h>
#endif

namespace platform::gpu {

// ---- 1. Settings and the per-thread pass data -----------------------------------------------

namespace {

std::atomic<bool> gJit{[] {
    const char* v = std::getenv("DW_VM_JIT");
    const bool off = v && *v == '0';
    if (off)
        std::fprintf(stderr, "effect VM: DW_VM_JIT=0, pixel programs run interpreted\n");
    return !off;
}()};

#if DW_VM_NATIVE
const bool kCpuHasAvx2 = __builtin_cpu_supports("avx2");
const bool kCpuHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512dq");
#else
const bool kCpuHasAvx2 = false;
const bool kCpuHasAvx512 = false;
#endif

// Lanes of newly compiled code: 16 where the processor has AVX-512 (DW_VM_JIT_LANES=8 keeps 8).
std::atomic<int> gLanes{[] {
    const char* v = std::getenv("DW_VM_JIT_LANES");
    return v && std::string(v) == "8" ? 8 : 16;
}()};

// The constant vectors at the start of the pass data block, one lane per pixel of a step each.
enum ConstantVector : int {
    kZero,
    kOne,
    kHalf,
    kSignBit,
    kTwoTo23,
    kMinusTwoTo24,
    kTwoTo24,
    kMinusOneInt,
    kMinusOne,
    k255,
    kInv255,
    kPickByte0, // pshufb masks: byte k of each texel into its own 32-bit lane
    kPickByte1,
    kPickByte2,
    kPickByte3,
    kSevenInt,
    kWindowMask, // ~15 for eight lanes, ~31 for sixteen: offsets that fit a row window
    kNarrowMask, // ~7: offsets that fit one eight-texel load (eight lanes only)
    kHalfInv255, // (1/255) / 2, exactly
    kByteHalves, // 0x00FF00FF: bytes 0 and 2 of each texel, in 16-bit halves
    kLowHalf,    // 0x0000FFFF
    kConstantCount
};

// A sampler's vectors in the pass data, a step's lanes each, then the image's address.
enum SamplerVector : int { kWidth, kHeight, kMaxX, kMaxY, kMaxXf, kMaxYf, kPitch, kBorder, kSamplerVectors };
// Offsets in a sampler's block: the vectors, the texel pointer, then one past its last texel's
// index less 8, 9, 16 and 32 (64 bits each): the last index a load of that many texels may start
// at, so that a read checks its start against it in one comparison.
constexpr int samplerBase(bool sixteenLanes) {
    return kSamplerVectors * (sixteenLanes ? 64 : 32);
}
constexpr int kLoadLengths[] = {8, 9, 16, 32};
constexpr int samplerLastStart(bool sixteenLanes, int texels) {
    int k = 0;
    while (kLoadLengths[k] != texels)
        ++k;
    return samplerBase(sixteenLanes) + 8 * (k + 1);
}
constexpr int samplerBytes(bool sixteenLanes) {
    return samplerBase(sixteenLanes) + 64;
}

// Extra register homes after the program's, for the texture reads' weights and border masks.
constexpr int kExtraHomes = 8;

void fillConstants(float* block, int lanes) {
    auto fill = [&](int k, float v) { std::fill_n(block + lanes * k, lanes, v); };
    auto fillBits = [&](int k, std::uint32_t bits) {
        float v = 0.f;
        std::memcpy(&v, &bits, 4);
        fill(k, v);
    };
    fill(kZero, 0.f);
    fill(kOne, 1.f);
    fill(kHalf, 0.5f);
    fillBits(kSignBit, 0x80000000u);
    fill(kTwoTo23, 8388608.f);
    fill(kMinusTwoTo24, -16777216.f);
    fill(kTwoTo24, 16777216.f);
    fillBits(kMinusOneInt, 0xFFFFFFFFu);
    fill(kMinusOne, -1.f);
    fill(k255, 255.f);
    fill(kInv255, 1.f / 255.f);
    fillBits(kSevenInt, 7u);
    fillBits(kWindowMask, lanes == 16 ? ~31u : ~15u);
    fillBits(kNarrowMask, ~7u);
    fill(kHalfInv255, (1.f / 255.f) * 0.5f);
    fillBits(kByteHalves, 0x00FF00FFu);
    fillBits(kLowHalf, 0x0000FFFFu);
    for (int k = 0; k < 4; ++k) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(block + lanes * (kPickByte0 + k));
        for (int i = 0; i < 4 * lanes; ++i)
            bytes[i] = (i % 4 == 0) ? std::uint8_t((i % 16) + k) : std::uint8_t(0x80);
    }
}

} // namespace

/// The arguments of a native function; it shades `groups` steps of `lanes` pixels.
struct NativeArgs {
    const float* inputs[4] = {};
    std::uint32_t* out = nullptr;
    std::int64_t groups = 0;
    float* constants = nullptr; ///< kConstantCount vectors, then one per uniform register
    const std::uint8_t* samplers = nullptr;
    float* homes = nullptr; ///< one vector per register, then kExtraHomes, then the row homes
    const PassState* pass = nullptr;
    int uniformCount = 0;
    int lanes = 8;
    std::int64_t doneBytes =
        0; ///< set by the code: bytes of each input it shaded (the row code may stop early)
    /// Non-zero: every v coordinate the row code checks is the same at every step (and its array
    /// holds only the first two steps' values): the checks are left out.
    std::int64_t rowsConstant = 0;
};

/// The native code of one program.
class PixelJit {
public:
    using Entry = void (*)(const NativeArgs*);
#if DW_VM_NATIVE
    std::unique_ptr<Xbyak::CodeGenerator> generator;
#endif
    Entry entry = nullptr;
#if DW_VM_NATIVE
    std::unique_ptr<Xbyak::CodeGenerator> rowGenerator;
#endif
    /// The code for a span whose v coordinates are the same at every pixel: what depends only on
    /// them and on uniforms (row starts, row weights and the arithmetic before them) is worked out
    /// once before the loop. Null where that would not save work.
    Entry rowEntry = nullptr;
#if DW_VM_NATIVE
    std::unique_ptr<Xbyak::CodeGenerator> pairGenerator, rowPairGenerator;
#endif
    /// Eight-lane code that shades two vectors of pixels a step, as two interleaved copies of the
    /// program (independent chains of operations for the processor to overlap), for an even
    /// number of steps; the row code likewise. Null where there is none.
    Entry pairEntry = nullptr;
    Entry rowPairEntry = nullptr;
    int lanes = 8;                    ///< 8 (AVX2) or 16 (AVX-512)
    int homes = 0;                    ///< vectors of the register homes both entries use
    std::deque<Instruction> calls;    ///< instructions run by the interpreter, addressed by the code
    std::vector<bool> inlineSamplers; ///< per slot: read inline, so its texture must be bound
    unsigned inputsRead = 0;          ///< bit k: some entry reads coordinate array k (u0, v0, u1, v1)
    unsigned rowInputs = 0;     ///< bit k: the row entries take v coordinate k as the same at every step
    unsigned rowLoopInputs = 0; ///< bit k: the row entries' loops read coordinate array k
};

namespace {

// Runs one instruction of the program for the lanes of the current step, with the
// interpreter's own code; called from native code with every register in its home.
void callInstruction(const Instruction* in, const NativeArgs* args) {
    Instruction local = *in;
    float* regs[7] = {};
    auto place = [&](std::uint16_t& field, int slot) {
        const int r = field;
        regs[slot] = r < args->uniformCount ? args->constants + args->lanes * (kConstantCount + r)
                                            : args->homes + args->lanes * r;
        field = std::uint16_t(slot);
    };
    place(local.dst, 0);
    place(local.a, 1);
    place(local.b, 2);
    place(local.c, 3);
    place(local.dst1, 4);
    place(local.dst2, 5);
    place(local.dst3, 6);
    executeInstruction(local, args->lanes, regs, args->pass);
}

// ---- 2. The code generator ------------------------------------------------------------------

#if DW_VM_NATIVE

struct CompileError {
    std::string reason;
};

class Generator : public Xbyak::CodeGenerator {
public:
    // With a second stream, p is a program of two copies (see twoStreams): each step shades the
    // pixels of two vectors, the second copy's registers streamOffset above the first's.
    Generator(const PixelProgram& p, PixelJit& out, bool sixteenLanes, bool rowUniform = false,
              int streamOffset = 0)
        : Xbyak::CodeGenerator(4096, Xbyak::AutoGrow), w16_(sixteenLanes), rowUniform_(rowUniform),
          vb_(sixteenLanes ? 64 : 32), kCached(sixteenLanes ? 29 : 13), streams_(streamOffset > 0 ? 2 : 1),
          streamOffset_(streamOffset), t0(V(kCached)), t1(V(kCached + 1)), t2(V(kCached + 2)), p_(p),
          out_(out) {}

    void build() {
        validate();
        analyse();
        nearUnit_ = registersNearUnitRange(p_);
        out_.inlineSamplers.assign(p_.samplers.size(), false);
        prologue();
        Xbyak::Label loop, done;
        test(rbp, rbp);
        jz(done, T_NEAR);
        if (rowUniform_)
            rowPreamble(done);
        packFixedOutputs();
        inLoop_ = rowUniform_;
        L(loop);
        inRowLoop_ = rowUniform_;
        if (rowUniform_) {
            out_.rowInputs |= rowInputs_;
            rowCheck(done);
        }
        loadInputs();
        for (std::size_t k = 0; k < p_.code.size(); ++k)
            emitInstruction(int(k));
        packOutput();
        dropAll();
        add(r12, vb_ * streams_);
        cmp(r12, rbp);
        jb(loop, T_NEAR);
        inRowLoop_ = false;
        L(done);
        mov(qword[rbx + offsetof(NativeArgs, doneBytes)], r12);
        epilogue();
        // Each block may add more (a read out of line has its own slow paths).
        for (std::size_t k = 0; k < cold_.size(); ++k) {
            const std::function<void()> block = std::move(cold_[k]);
            block();
        }
        ready();
        out_.homes = std::max(out_.homes, homeCount_);
    }

    /// Whether the row code saves more work at every step than its checks cost.
    bool hoistsAnything() const { return worthwhile_; }

private:
    // A vector register of the code's width: ymm for eight lanes, zmm for sixteen.
    using Vec = Xbyak::Xmm;
    static constexpr int kMaxCached = 29;
    static constexpr int kFree = -1, kTemp = -2;
    static constexpr int kNever = std::numeric_limits<int>::max();
    const bool w16_;         // sixteen lanes with AVX-512, else eight with AVX2
    const bool rowUniform_;  // code for spans whose v coordinates are the same at every pixel
    const int vb_;           // bytes of a vector
    const int kCached;       // registers 0..kCached-1 hold program registers and temporaries
    const int streams_;      // vectors of pixels a step: 1, or 2 for a program of two copies
    const int streamOffset_; // the second copy's registers (but the uniforms) lie this far above
    const Vec t0, t1, t2;    // fixed scratch registers of the multi-step operations
    Vec V(int i) const { return w16_ ? Vec(Xbyak::Zmm(i)) : Vec(Xbyak::Ymm(i)); }
    Xbyak::Address vec(const Xbyak::RegExp& e) { return w16_ ? zword[e] : yword[e]; }

    const PixelProgram& p_;
    // Per register: whether its value ends within a hair of 0..1 (see registersNearUnitRange),
    // where rounding to 8 bits gives the same without the clamp.
    std::vector<bool> nearUnit_;
    PixelJit& out_;
    std::vector<std::vector<int>> uses_, defs_;
    // Row code: the reads and writes made in its loop, without those of the operations worked out
    // before it, the v of the reads whose rows were, and the outputs packed before it; so that the
    // loop does not load the v coordinates (nor keep or spill values) for work it does not do.
    std::vector<std::vector<int>> loopUses_, loopDefs_;
    bool inLoop_ = false;
    // Between the row code's loop's start and its end (where its reads of the coordinate arrays
    // are recorded).
    bool inRowLoop_ = false;
    std::vector<int> where_; // program register -> vector register, or -1
    std::vector<bool> dirty_;
    std::vector<bool> pending_; // second-stream coordinates not yet read from their arrays this step
    int owner_[kMaxCached] = {};
    bool pinned_[kMaxCached] = {};
    int pc_ = 0;
    int dst_[4] = {}; // the registers of a bilinear read's channels b, g, r, a (-1: not read)
    // Row code: which registers hold the same value at every pixel of the span, which
    // instructions run once before the loop, and per texture read the first of its six row
    // homes (its row weight, its rows' starts, whether that weight is 0 in every lane, the rows'
    // distance and 1 - the row weight; -1: worked out per step).
    std::vector<bool> invariant_, hoistedOp_;
    std::vector<int> rowHome_;
    int homeCount_ = 0;
    bool worthwhile_ = false; // the row code saves more than its checks cost
    int firstRowHome_ = 0;    // row code: the first step's v coordinates (two homes)
    int packHome_ = 0;        // the output channels that are the same at every step, packed
    int fixedChannels_ = 0;   // how many those are
    unsigned rowInputs_ = 0;
    bool preambleOp_ = false;                  // emitting an operation of the row preamble
    int rows_[2] = {}, columns_[2] = {};       // a bilinear read's row starts and columns (registers)
    bool columnDeferred_ = false;              // columns_[1] holds the floor across in floats (see axis)
    bool rowDeferred_ = false;                 // the row weight and rows_[1] are still in their row homes
    Xbyak::Reg64 texels_ = rax;                // the texels' address of the read being emitted
    std::optional<Xbyak::Address> firstRowAt_; // row code: where a read's first row starts lie
    // Code out of line, emitted after the function's end: the paths the common cases do not take
    // (each jumps back where it rejoins), so that those run through dense code. Their labels
    // live as long as the generator.
    std::vector<std::function<void()>> cold_;
    std::deque<Xbyak::Label> coldLabels_;
    Xbyak::Label& coldLabel() { return coldLabels_.emplace_back(); }

    // -- checks and liveness

    void validate() {
        const int regs = p_.registerCount;
        const int firstWritable = p_.inputBase + 4;
        if (p_.uniformRegisterCount < 0 || p_.inputBase < p_.uniformRegisterCount || firstWritable > regs)
            throw CompileError{"its register groups are out of order"};
        auto readable = [&](int r) { return r >= 0 && r < regs; };
        auto writable = [&](int r) { return r >= firstWritable && r < regs; };
        for (const Instruction& in : p_.code) {
            const int operands = in.op == Op::Tex ? 2 : operandCount(in.op);
            if (!readable(in.a) || (operands >= 2 && !readable(in.b)) || (operands >= 3 && !readable(in.c)))
                throw CompileError{"an instruction reads a register it does not have"};
            if (!writable(in.dst) ||
                (in.op == Op::Tex && (!writable(in.dst1) || !writable(in.dst2) || !writable(in.dst3))))
                throw CompileError{"an instruction writes a uniform, input or missing register"};
        }
        for (int st = 0; st < streams_; ++st)
            for (int c = 0; c < 4; ++c)
                if (!readable(outputOf(st, c)))
                    throw CompileError{"its output names a register it does not have"};
    }

    // Register r (of the first copy) in stream s.
    int inStream(int r, int s) const { return isUniform(r) || s == 0 ? r : r + streamOffset_; }
    // The output registers of stream s.
    std::uint16_t outputOf(int s, int channel) const {
        return std::uint16_t(inStream(p_.output[std::size_t(channel)], s));
    }

    static bool reads(const Instruction& in, int slot) {
        const int operands = in.op == Op::Tex ? 2 : operandCount(in.op);
        return slot < operands;
    }

    void analyse() {
        const std::size_t regs = std::size_t(p_.registerCount);
        uses_.assign(regs, {});
        defs_.assign(regs, {});
        for (std::size_t k = 0; k < p_.code.size(); ++k) {
            const Instruction& in = p_.code[k];
            const std::uint16_t src[3] = {in.a, in.b, in.c};
            for (int s = 0; s < 3; ++s)
                if (reads(in, s))
                    uses_[src[s]].push_back(int(k));
            defs_[in.dst].push_back(int(k));
            if (in.op == Op::Tex) {
                defs_[in.dst1].push_back(int(k));
                defs_[in.dst2].push_back(int(k));
                defs_[in.dst3].push_back(int(k));
            }
        }
        for (int st = 0; st < streams_; ++st)
            for (int c = 0; c < 4; ++c)
                uses_[outputOf(st, c)].push_back(int(p_.code.size()));
        for (auto& u : uses_)
            u.erase(std::unique(u.begin(), u.end()), u.end());
        where_.assign(regs, -1);
        dirty_.assign(regs, false);
        pending_.assign(regs, false);
        std::fill(std::begin(owner_), std::end(owner_), kFree);
        homeCount_ = p_.registerCount + kExtraHomes;
        firstRowHome_ = homeCount_;
        if (rowUniform_)
            homeCount_ += 2;
        packHome_ = homeCount_++;
        hoistedOp_.assign(p_.code.size(), false);
        rowHome_.assign(p_.code.size(), -1);
        if (rowUniform_)
            findRowInvariants();
    }

    // A register is the same at every pixel of a row span when it is a uniform, a v coordinate,
    // or written once, before all its reads, by an operation (not a texture read) of such
    // registers. Those operations run once before the loop; a texture read whose v is such a
    // register and whose v axis clamps works out its rows there too.
    void findRowInvariants() {
        const std::size_t regs = std::size_t(p_.registerCount);
        invariant_.assign(regs, false);
        for (int r = 0; r < p_.uniformRegisterCount; ++r)
            invariant_[std::size_t(r)] = true;
        for (int st = 0; st < streams_; ++st)
            for (int k : {1, 3})
                invariant_[std::size_t(inStream(p_.inputBase + k, st))] = true;
        // The v coordinates the work done before the loop reads (of either stream): each step
        // checks them.
        auto reads = [&](int r) {
            for (int st = 0; st < streams_; ++st) {
                const int first = inStream(p_.inputBase, st);
                if (r >= first && r < first + 4)
                    rowInputs_ |= 1u << (r - first);
            }
        };
        // Roughly the vector instructions saved at every step, against the checks' cost.
        int saved = 0;
        for (std::size_t k = 0; k < p_.code.size(); ++k) {
            const Instruction& in = p_.code[k];
            if (in.op == Op::Tex) {
                if (invariant_[in.b] && texInline(in, int(k)) &&
                    p_.samplers[in.sampler].state.addressV == TextureAddress::Clamp) {
                    rowHome_[k] = homeCount_;
                    homeCount_ += 6;
                    reads(in.b);
                    saved += p_.samplers[in.sampler].state.bilinear() ? 16 : 6;
                }
                continue;
            }
            const std::uint16_t src[3] = {in.a, in.b, in.c};
            bool all = true;
            for (int sIdx = 0; sIdx < 3; ++sIdx)
                if (Generator::reads(in, sIdx) && !invariant_[src[sIdx]])
                    all = false;
            const auto& uses = uses_[in.dst];
            if (all && defs_[in.dst].size() == 1 && (uses.empty() || uses.front() > int(k))) {
                invariant_[in.dst] = true;
                hoistedOp_[k] = true;
                for (int sIdx = 0; sIdx < 3; ++sIdx)
                    if (Generator::reads(in, sIdx))
                        reads(src[sIdx]);
                saved += 1;
            }
        }
        for (int st = 0; st < streams_; ++st)
            for (int c = 0; c < 4; ++c) {
                const int r = outputOf(st, c);
                if (!isUniform(r) && invariant_[std::size_t(r)]) {
                    reads(r);
                    saved += 6;
                }
            }
        const int checks = streams_ * (((rowInputs_ >> 1) & 1) + ((rowInputs_ >> 3) & 1));
        worthwhile_ = saved > 6 * checks;

        loopUses_ = uses_;
        loopDefs_ = defs_;
        auto drop = [](std::vector<int>& list, int k) {
            list.erase(std::remove(list.begin(), list.end(), k), list.end());
        };
        for (std::size_t k = 0; k < p_.code.size(); ++k) {
            const Instruction& in = p_.code[k];
            if (hoistedOp_[k]) {
                for (std::uint16_t src : {in.a, in.b, in.c})
                    if (src < regs)
                        drop(loopUses_[src], int(k));
                drop(loopDefs_[in.dst], int(k));
            } else if (in.op == Op::Tex && rowHome_[k] >= 0 && in.b != in.a) {
                drop(loopUses_[in.b], int(k));
            }
        }
        for (int st = 0; st < streams_; ++st)
            for (int c = 0; c < 4; ++c) {
                const int r = outputOf(st, c);
                if (fixedOutput(r))
                    drop(loopUses_[std::size_t(r)], int(p_.code.size()));
            }
    }

    // Whether emitTex reads inline (not through the interpreter) and anything is read at all.
    bool texInline(const Instruction& in, int pc) const {
        if (in.sampler >= p_.samplers.size())
            return false;
        const SamplerState& state = p_.samplers[in.sampler].state;
        auto inlineMode = [](TextureAddress m) {
            return m == TextureAddress::Clamp || m == TextureAddress::Border;
        };
        if (!inlineMode(state.addressU) || !inlineMode(state.addressV))
            return false;
        const int channelDst[4] = {in.dst2, in.dst1, in.dst, in.dst3};
        bool any = false;
        bool live[4] = {};
        for (int k = 0; k < 4; ++k) {
            live[k] = nextUse(channelDst[k], pc + 1) != kNever;
            any = any || live[k];
        }
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < k; ++j)
                if ((live[k] || live[j]) && channelDst[k] == channelDst[j])
                    return false;
        return any;
    }

    static int firstAtOrAfter(const std::vector<int>& list, int pos) {
        auto it = std::lower_bound(list.begin(), list.end(), pos);
        return it == list.end() ? kNever : *it;
    }
    // The position of the next read of r's current value at or after pos, or kNever when the
    // value is dead there (no read, or written again first).
    // In the row code's loop only the reads and writes the loop makes count (see loopUses_).
    int nextUse(int r, int pos) const {
        const auto& uses = inLoop_ ? loopUses_ : uses_;
        const auto& defs = inLoop_ ? loopDefs_ : defs_;
        const int u = firstAtOrAfter(uses[std::size_t(r)], pos);
        if (u == kNever)
            return kNever;
        return u <= firstAtOrAfter(defs[std::size_t(r)], pos) ? u : kNever;
    }

    // -- addresses

    bool isUniform(int r) const { return r < p_.uniformRegisterCount; }
    Xbyak::Address constant(int k) { return vec(r13 + vb_ * k); }
    Xbyak::Address home(int r) { return vec(r14 + vb_ * r); }
    Xbyak::Address extra(int k) { return home(p_.registerCount + k); }
    Xbyak::Address rowHome(int k) { return home(rowHome_[std::size_t(pc_)] + k); }
    int rowHomeOffset(int k) const { return vb_ * (rowHome_[std::size_t(pc_)] + k); }
    Xbyak::Address addressOf(int r) { return isUniform(r) ? constant(kConstantCount + r) : home(r); }
    Xbyak::Address samplerVector(int slot, int k) { return vec(r15 + samplerBytes(w16_) * slot + vb_ * k); }

    // -- the register cache

    void release(int y) {
        if (owner_[y] >= 0)
            where_[std::size_t(owner_[y])] = -1;
        owner_[y] = kFree;
        pinned_[y] = false;
    }
    // Takes a vector register, writing back the cached value read furthest ahead if none is free.
    int take() {
        for (int y = 0; y < kCached; ++y)
            if (owner_[y] == kFree)
                return y;
        int best = -1, bestUse = -1;
        for (int y = 0; y < kCached; ++y) {
            if (owner_[y] < 0 || pinned_[y])
                continue;
            const int use = nextUse(owner_[y], pc_);
            if (use > bestUse) {
                best = y;
                bestUse = use;
            }
        }
        if (best < 0)
            throw CompileError{"an instruction needs more vector registers than there are"};
        const int r = owner_[best];
        if (dirty_[std::size_t(r)] && bestUse != kNever)
            vmovups(home(r), V(best));
        dirty_[std::size_t(r)] = false;
        release(best);
        return best;
    }
    int takeTemp() {
        const int y = take();
        owner_[y] = kTemp;
        pinned_[y] = true;
        return y;
    }
    // r's value in a vector register, pinned until the instruction ends.
    Vec load(int r) {
        readPending(r);
        if (where_[std::size_t(r)] >= 0) {
            pinned_[where_[std::size_t(r)]] = true;
            return V(where_[std::size_t(r)]);
        }
        // A uniform stays cached like any value (never written back), so that the copy of the
        // instruction for the second vector of pixels finds it.
        const int y = take();
        vmovups(V(y), addressOf(r));
        owner_[y] = r;
        pinned_[y] = true;
        where_[std::size_t(r)] = y;
        dirty_[std::size_t(r)] = false;
        return V(y);
    }

    // A source operand: its vector register when cached (pinned), else its memory.
    struct Source {
        int ymm = -1;
        int reg = 0;
    };
    Source source(int r) {
        readPending(r);
        Source s{where_[std::size_t(r)], r};
        if (s.ymm >= 0)
            pinned_[s.ymm] = true;
        return s;
    }
    template <class F> void with(const Source& s, F&& f) {
        if (s.ymm >= 0)
            f(V(s.ymm));
        else
            f(addressOf(s.reg));
    }
    // Into a register (the given scratch when not cached).
    Vec inRegister(const Source& s, const Vec& scratch) {
        if (s.ymm >= 0)
            return V(s.ymm);
        vmovups(scratch, addressOf(s.reg));
        return scratch;
    }

    // The register that receives r's new value.
    Vec define(int r) {
        int y = where_[std::size_t(r)];
        if (y < 0) {
            y = take();
            owner_[y] = r;
            where_[std::size_t(r)] = y;
        }
        pinned_[y] = true;
        dirty_[std::size_t(r)] = true;
        return V(y);
    }
    // r's value is about to be written to its home by other means: forget any cached copy.
    void forget(int r) {
        if (where_[std::size_t(r)] >= 0)
            release(where_[std::size_t(r)]);
        dirty_[std::size_t(r)] = false;
    }

    // Ends an instruction: temporaries and dead values leave their registers.
    void endInstruction() {
        for (int y = 0; y < kCached; ++y) {
            pinned_[y] = false;
            if (owner_[y] == kTemp || (owner_[y] >= 0 && nextUse(owner_[y], pc_ + 1) == kNever)) {
                if (owner_[y] >= 0)
                    dirty_[std::size_t(owner_[y])] = false;
                release(y);
            }
        }
    }
    // Writes every cached value still needed to its home and empties the cache.
    void flushAll() {
        for (std::size_t r = 0; r < pending_.size(); ++r)
            if (pending_[r] && nextUse(int(r), pc_) != kNever) {
                readPending(int(r));
                pinned_[where_[r]] = true; // not evicted by the next one before it goes home
            }
        for (int y = 0; y < kCached; ++y) {
            const int r = owner_[y];
            if (r >= 0 && dirty_[std::size_t(r)] && nextUse(r, pc_) != kNever)
                vmovups(home(r), V(y));
            if (r >= 0)
                dirty_[std::size_t(r)] = false;
            release(y);
        }
    }
    void dropAll() {
        std::fill(pending_.begin(), pending_.end(), false);
        for (int y = 0; y < kCached; ++y) {
            if (owner_[y] >= 0)
                dirty_[std::size_t(owner_[y])] = false;
            release(y);
        }
    }

    // -- frame

    void prologue() {
        push(rbx);
        push(rbp);
        push(r12);
        push(r13);
        push(r14);
        push(r15);
        sub(rsp, 8); // calls out find the stack aligned to 16
        mov(rbx, rdi);
        mov(r13, qword[rbx + offsetof(NativeArgs, constants)]);
        mov(r14, qword[rbx + offsetof(NativeArgs, homes)]);
        mov(r15, qword[rbx + offsetof(NativeArgs, samplers)]);
        loadInputArrays();
        mov(rbp, qword[rbx + offsetof(NativeArgs, groups)]);
        shl(rbp, w16_ ? 6 : 5);
        xor_(r12d, r12d);
    }
    void epilogue() {
        vzeroupper();
        add(rsp, 8);
        pop(r15);
        pop(r14);
        pop(r13);
        pop(r12);
        pop(rbp);
        pop(rbx);
        ret();
    }

    // The coordinate arrays' addresses (u0, v0, u1, v1) stay in registers the code has no other
    // use for; a call out may change them, so they are read again after each (with the samplers'
    // block in r15).
    Xbyak::Reg64 inputArray(int k) const {
        const Xbyak::Reg64 regs[4] = {rsi, rdi, r10, r11};
        return regs[k];
    }
    // Likewise the texels' addresses of the first two samplers (where the program has them); the
    // others' are read into rax by each read.
    static constexpr int kTexelRegisters = 2;
    void loadInputArrays() {
        for (int k = 0; k < 4; ++k)
            mov(inputArray(k), qword[rbx + offsetof(NativeArgs, inputs) + 8 * k]);
        for (int slot = 0; slot < kTexelRegisters && slot < int(p_.samplers.size()); ++slot)
            mov(slot == 0 ? r8 : r9, qword[r15 + samplerBytes(w16_) * slot + samplerBase(w16_)]);
    }
    // The register holding the texels' address of the sampler in slot.
    Xbyak::Reg64 texelAddress(int slot) {
        if (slot < kTexelRegisters)
            return slot == 0 ? r8 : r9;
        mov(rax, qword[r15 + samplerBytes(w16_) * slot + samplerBase(w16_)]);
        return rax;
    }

    // The coordinates the program reads, straight into the cache (written home if evicted).
    void loadInputs() {
        pc_ = 0;
        for (int st = 0; st < streams_; ++st)
            for (int k = 0; k < 4; ++k) {
                const int r = inStream(p_.inputBase + k, st);
                if (nextUse(r, 0) == kNever)
                    continue;
                if (st > 0) {
                    pending_[std::size_t(r)] = true; // read from its array when first needed
                    continue;
                }
                readInput(r, k, 0);
            }
    }
    // Coordinate k of stream st (register r) from its array into a vector register.
    void readInput(int r, int k, int st) {
        out_.inputsRead |= 1u << k;
        if (inRowLoop_)
            out_.rowLoopInputs |= 1u << k;
        const int y = take();
        vmovups(V(y), vec(inputArray(k) + r12 + vb_ * st));
        owner_[y] = r;
        where_[std::size_t(r)] = y;
        dirty_[std::size_t(r)] = true;
    }
    // The second stream's coordinates are read from their arrays when an operation first needs
    // them (not all at the start of the step, where they would take half the registers).
    void readPending(int r) {
        if (r < 0 || std::size_t(r) >= pending_.size() || !pending_[std::size_t(r)])
            return;
        pending_[std::size_t(r)] = false;
        readInput(r, r - inStream(p_.inputBase, 1), 1);
    }

    // Row code, before the loop: the operations on row values and the v axis of the reads that
    // take their v from one, on the first step's lanes (every step has the same), written home.
    void rowPreamble(Xbyak::Label& done) {
        pc_ = 0;
        for (int k : {1, 3}) {
            if (!(rowInputs_ & (1u << k)))
                continue;
            const int r = p_.inputBase + k;
            out_.inputsRead |= 1u << k;
            const int y = take();
            vmovups(V(y), yword[inputArray(k) + r12]);
            owner_[y] = r;
            where_[std::size_t(r)] = y;
            dirty_[std::size_t(r)] = false;
            vmovups(home(r), V(y));
            vmovups(home(firstRowHome_ + (k == 1 ? 0 : 1)), V(y));
            // The second stream starts from the same first step (its own steps are checked).
            if (streams_ > 1)
                vmovups(home(inStream(r, 1)), V(y));
        }
        for (std::size_t k = 0; k < p_.code.size(); ++k) {
            if (hoistedOp_[k]) {
                // As in the loop, its value then going home at once: the loop reads it there.
                preambleOp_ = true;
                emitInstruction(int(k));
                preambleOp_ = false;
                continue;
            }
            if (rowHome_[k] >= 0) {
                pc_ = int(k);
                rowAxis(p_.code[k], done);
                endInstruction();
            }
        }
        dropAll();
    }

    // With eight lanes, a bilinear read's rows must lie the same distance apart in every lane
    // (so that the second row's texels lie where the first row's do, that far on: see
    // bilinearVariant); where they do not, the row code leaves at once (at done, nothing shaded).
    void rowAxis(const Instruction& in, Xbyak::Label& done) {
        const SamplerState state = p_.samplers[in.sampler].state;
        const bool bilinear = state.bilinear();
        const int s = in.sampler;
        const Source sv = source(in.b);
        const Vec fy = V(takeTemp());
        vmulps(fy, inRegister(sv, t0), samplerVector(s, kHeight));
        if (bilinear)
            vsubps(fy, fy, constant(kHalf));
        const Vec ya = V(takeTemp());
        const Vec yb = bilinear ? V(takeTemp()) : ya;
        axis(s, fy, ya, yb, bilinear, false, kMaxY, kMaxYf, 6);
        vpmulld(ya, ya, samplerVector(s, kPitch));
        vmovups(rowHome(1), ya);
        if (bilinear) {
            vpmulld(yb, yb, samplerVector(s, kPitch));
            vmovups(rowHome(0), fy);
            vmovups(rowHome(2), yb);
            vmovups(t1, constant(kOne));
            vsubps(t1, t1, fy);
            vmovups(rowHome(5), t1); // 1 - the row weight, as the reads form it
            // Whether the row weight is 0 in every lane, as the loop's reads test it.
            if (w16_) {
                vcmpps(k1, fy, constant(kZero), 0x00);
                kmovw(ecx, k1);
            } else {
                vcmpps(t0, fy, constant(kZero), 0x00);
                vmovmskps(ecx, t0);
            }
            mov(dword[r14 + rowHomeOffset(3)], ecx);
            if (!w16_) {
                // And whether it is 0.5 in every lane (see emitTex), next to it.
                vcmpps(t0, fy, constant(kHalf), 0x00);
                vmovmskps(ecx, t0);
                mov(dword[r14 + rowHomeOffset(3) + 4], ecx);
                vpsubd(t0, yb, ya);
                vmovd(ecx, Xbyak::Xmm(t0.getIdx()));
                vpbroadcastd(t1, Xbyak::Xmm(t0.getIdx()));
                vpcmpeqd(t1, t1, t0);
                vmovmskps(edx, t1);
                cmp(edx, 0xFF);
                jne(done, T_NEAR);
                mov(dword[r14 + rowHomeOffset(4)], ecx); // the rows' distance in texels
            }
        }
    }

    // Row code, at the start of each step: leaves the loop (at `done`, r12 the bytes shaded) where
    // a v coordinate differs in any bit from the first step's.
    void rowCheck(Xbyak::Label& done) {
        if (!(rowInputs_ & 0xAu))
            return;
        // Not where the caller says the v coordinates are the same at every step.
        Xbyak::Label checked;
        cmp(qword[rbx + offsetof(NativeArgs, rowsConstant)], 0);
        jne(checked, T_NEAR);
        bool differences = false; // eight lanes: the bits in which any differs, ORed into t1
        for (int k : {1, 3}) {
            if (!(rowInputs_ & (1u << k)))
                continue;
            for (int st = 0; st < streams_; ++st) {
                vmovups(t0, vec(inputArray(k) + r12 + vb_ * st));
                const Xbyak::Address first = home(firstRowHome_ + (k == 1 ? 0 : 1));
                if (w16_) {
                    vpcmpd(k1, t0, first, 4); // not equal
                    kortestw(k1, k1);
                    jnz(done, T_NEAR);
                } else if (!differences) {
                    vpxor(t1, t0, first);
                    differences = true;
                } else {
                    vpxor(t0, t0, first);
                    vpor(t1, t1, t0);
                }
            }
        }
        if (differences) {
            vptest(t1, t1);
            jnz(done, T_NEAR);
        }
        L(checked);
    }

    // -- operations

    void callOut(const Instruction& in) {
        flushAll();
        out_.calls.push_back(in);
        vzeroupper();
        mov(rdi, reinterpret_cast<std::uint64_t>(&out_.calls.back()));
        mov(rsi, rbx);
        mov(rax, reinterpret_cast<std::uint64_t>(&callInstruction));
        call(rax);
        loadInputArrays();
    }

    // floor for |x| < 2^23 by truncation, x itself otherwise, as fastFloor and fastCeil.
    void roundToWhole(const Vec& d, const Vec& x, bool up) {
        vcvttps2dq(t0, x);
        vcvtdq2ps(t0, t0);
        if (w16_) {
            vcmpps(k1, up ? x : t0, up ? t0 : x, 0x1E); // floor: t > x; ceil: x > t
            if (up)
                vaddps(t0 | k1, t0, constant(kOne));
            else
                vsubps(t0 | k1, t0, constant(kOne));
            vmovups(t2, constant(kSignBit));
            vandnps(t1, t2, x);
            vcmpps(k2, t1, constant(kTwoTo23), 0x11); // |x| < 2^23, false for NaN
            vblendmps(d | k2, x, t0);
            return;
        }
        vcmpps(t1, up ? x : t0, up ? t0 : x, 0x1E);
        if (up)
            vaddps(t2, t0, constant(kOne));
        else
            vsubps(t2, t0, constant(kOne));
        vblendvps(t0, t0, t2, t1);
        vmovups(t2, constant(kSignBit));
        vandnps(t1, t2, x);
        vcmpps(t1, t1, constant(kTwoTo23), 0x11);
        vblendvps(d, x, t0, t1);
    }

    // d = 1 where a pred b, else 0.
    void truth(const Vec& d, const Vec& a, const Xbyak::Operand& b, std::uint8_t pred) {
        if (w16_) {
            vcmpps(k1, a, b, pred);
            vmovaps(d | k1 | T_z, constant(kOne));
        } else {
            vcmpps(t0, a, b, pred);
            vandps(d, t0, constant(kOne));
        }
    }

    void emitInstruction(int k) {
        pc_ = k;
        const Instruction& in = p_.code[std::size_t(k)];
        const bool live = nextUse(in.dst, k + 1) != kNever;
        if (rowUniform_ && hoistedOp_[std::size_t(k)] && !preambleOp_) {
            endInstruction(); // worked out before the loop, read from its home
            return;
        }
        if (in.op != Op::Tex && !live) {
            endInstruction();
            return; // the value is never read
        }
        switch (in.op) {
        case Op::Mov: {
            const Source a = source(in.a);
            const Vec d = define(in.dst);
            if (a.ymm != d.getIdx())
                with(a, [&](const Xbyak::Operand& o) { vmovups(d, o); });
            break;
        }
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div:
        case Op::Min:
        case Op::Max: {
            // min and max as b < a ? b : a and b > a ? b : a: b is the first operand.
            const bool swapped = in.op == Op::Min || in.op == Op::Max;
            const Vec x = load(swapped ? in.b : in.a);
            const Source y = source(swapped ? in.a : in.b);
            const Vec d = define(in.dst);
            with(y, [&](const Xbyak::Operand& o) {
                switch (in.op) {
                case Op::Add:
                    vaddps(d, x, o);
                    break;
                case Op::Sub:
                    vsubps(d, x, o);
                    break;
                case Op::Mul:
                    vmulps(d, x, o);
                    break;
                case Op::Div:
                    vdivps(d, x, o);
                    break;
                case Op::Min:
                    vminps(d, x, o);
                    break;
                default:
                    vmaxps(d, x, o);
                    break;
                }
            });
            break;
        }
        case Op::Mad: {
            const Vec a = load(in.a);
            const Source b = source(in.b), c = source(in.c);
            const Vec d = define(in.dst);
            with(b, [&](const Xbyak::Operand& o) { vmulps(t0, a, o); });
            with(c, [&](const Xbyak::Operand& o) { vaddps(d, t0, o); });
            break;
        }
        case Op::Neg: {
            const Vec a = load(in.a);
            const Vec d = define(in.dst);
            vxorps(d, a, constant(kSignBit));
            break;
        }
        case Op::Abs: {
            const Source a = source(in.a);
            const Vec d = define(in.dst);
            vmovups(t0, constant(kSignBit));
            with(a, [&](const Xbyak::Operand& o) { vandnps(d, t0, o); });
            break;
        }
        case Op::Floor:
        case Op::Ceil:
        case Op::Frac: {
            const Vec a = load(in.a);
            const Vec d = define(in.dst);
            if (in.op == Op::Frac) {
                roundToWhole(t0, a, false);
                vsubps(d, a, t0);
            } else {
                roundToWhole(d, a, in.op == Op::Ceil);
            }
            break;
        }
        case Op::Trunc: {
            const Source a = source(in.a);
            const Vec d = define(in.dst);
            with(a, [&](const Xbyak::Operand& o) {
                if (w16_)
                    vrndscaleps(d, o, 0x0B);
                else
                    vroundps(d, o, 0x0B);
            });
            break;
        }
        case Op::Sqrt: {
            const Source a = source(in.a);
            const Vec d = define(in.dst);
            with(a, [&](const Xbyak::Operand& o) { vsqrtps(d, o); });
            break;
        }
        case Op::Rsqrt: {
            const Source a = source(in.a);
            const Vec d = define(in.dst);
            with(a, [&](const Xbyak::Operand& o) { vsqrtps(t0, o); });
            vmovups(t1, constant(kOne));
            vdivps(d, t1, t0);
            break;
        }
        case Op::Sign: {
            const Vec a = load(in.a);
            const Vec d = define(in.dst);
            if (w16_) {
                vcmpps(k1, a, constant(kZero), 0x1E);
                vcmpps(k2, a, constant(kZero), 0x11);
                vmovaps(d | k1 | T_z, constant(kOne));
                vmovaps(d | k2, constant(kMinusOne));
                break;
            }
            vcmpps(t0, a, constant(kZero), 0x1E);
            vandps(t0, t0, constant(kOne));
            vcmpps(t1, a, constant(kZero), 0x11);
            vandps(t1, t1, constant(kMinusOne));
            vorps(d, t0, t1);
            break;
        }
        case Op::Saturate: {
            // x > 0 ? (x < 1 ? x : 1) : 0 as min(max(x, 0), 1): max gives x > 0 ? x : +0, which
            // takes NaN and -0 to +0, and the min of that with 1 is the interpreter's value.
            const Vec a = load(in.a);
            const Vec d = define(in.dst);
            vmaxps(d, a, constant(kZero));
            vminps(d, d, constant(kOne));
            break;
        }
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge:
        case Op::Eq:
        case Op::Ne: {
            static constexpr std::uint8_t kPredicates[] = {0x11, 0x12, 0x1E, 0x1D, 0x00, 0x04};
            const std::uint8_t predicate = kPredicates[int(in.op) - int(Op::Lt)];
            const Vec a = load(in.a);
            const Source b = source(in.b);
            const Vec d = define(in.dst);
            with(b, [&](const Xbyak::Operand& o) { truth(d, a, o, predicate); });
            break;
        }
        case Op::And:
        case Op::Or: {
            const Vec a = load(in.a);
            const Source b = source(in.b);
            const Vec d = define(in.dst);
            const Vec bv = inRegister(b, t1);
            if (w16_) {
                vcmpps(k1, a, constant(kZero), 0x04);
                vcmpps(k2, bv, constant(kZero), 0x04);
                if (in.op == Op::And)
                    kandw(k1, k1, k2);
                else
                    korw(k1, k1, k2);
                vmovaps(d | k1 | T_z, constant(kOne));
                break;
            }
            vcmpps(t0, a, constant(kZero), 0x04);
            vcmpps(t1, bv, constant(kZero), 0x04);
            if (in.op == Op::And)
                vandps(t0, t0, t1);
            else
                vorps(t0, t0, t1);
            vandps(d, t0, constant(kOne));
            break;
        }
        case Op::Not: {
            const Vec a = load(in.a);
            const Vec d = define(in.dst);
            truth(d, a, constant(kZero), 0x00);
            break;
        }
        case Op::Select: {
            const Vec a = load(in.a);
            const Vec c = load(in.c);
            const Source b = source(in.b);
            const Vec d = define(in.dst);
            if (w16_) {
                vcmpps(k1, a, constant(kZero), 0x04);
                with(b, [&](const Xbyak::Operand& o) { vblendmps(d | k1, c, o); });
                break;
            }
            vcmpps(t0, a, constant(kZero), 0x04);
            with(b, [&](const Xbyak::Operand& o) { vblendvps(d, c, o, t0); });
            break;
        }
        case Op::Tex:
            emitTex(in);
            break;
        default:
            callOut(in);
            break;
        }
        if (preambleOp_) {
            const int y = where_[in.dst];
            if (y >= 0 && dirty_[in.dst]) {
                vmovups(home(in.dst), V(y));
                dirty_[in.dst] = false;
            }
        }
        endInstruction();
    }

    // -- texture reads

    // I = floorToInt(F): NaN gives 0, values beyond +-2^24 give +-2^24. With weight, F becomes
    // F - I, zeroed where that is not in 0..1. Without exactNaN, NaN gives -2^24 instead: on a
    // Clamp axis that reads the same first texel, and the second has weight 0 either way.
    void floorAxis(const Vec& f, const Vec& i, bool weight, bool exactNaN) {
        if (exactNaN) {
            vmaxps(t0, f, constant(kMinusTwoTo24));
            vminps(t0, t0, constant(kTwoTo24));
            if (w16_) {
                vcmpps(k1, f, f, 0x07);
                vmovaps(t0 | k1 | T_z, t0);
                vcvttps2dq(i, t0);
                vcvtdq2ps(t1, i);
                vcmpps(k1, t1, t0, 0x1E);
                vpaddd(i | k1, i, constant(kMinusOneInt));
            } else {
                vcmpps(t1, f, f, 0x07);
                vandps(t0, t0, t1);
                vcvttps2dq(i, t0);
                vcvtdq2ps(t1, i);
                vcmpps(t1, t1, t0, 0x1E);
                vpaddd(i, i, t1);
            }
            if (!weight)
                return;
            vcvtdq2ps(t1, i);
            vsubps(f, f, t1);
        } else {
            roundFloor(t0, f);
            vmaxps(t0, t0, constant(kMinusTwoTo24));
            vminps(t0, t0, constant(kTwoTo24));
            vcvttps2dq(i, t0);
            if (!weight)
                return;
            vsubps(f, f, t0);
        }
        if (w16_) {
            vcmpps(k1, f, constant(kZero), 0x1D);
            vcmpps(k2, f, constant(kOne), 0x12);
            kandw(k1, k1, k2);
            vmovaps(f | k1 | T_z, f);
            return;
        }
        vcmpps(t0, f, constant(kZero), 0x1D);
        vcmpps(t1, f, constant(kOne), 0x12);
        vandps(t0, t0, t1);
        vandps(f, f, t0);
    }
    void roundFloor(const Vec& d, const Xbyak::Operand& x) {
        if (w16_)
            vrndscaleps(d, x, 0x09);
        else
            vroundps(d, x, 0x09);
    }
    // One axis of a texture read: f (the texel position) becomes the weight of the second texel
    // (bilinear), first and second the clamped indices of the first and second texel. A Border
    // axis stores whether each lies inside in extra(maskSlot) and extra(maskSlot + 1).
    // With deferSecond (Clamp only), second keeps the floor in floats: secondIndex makes it the
    // second index where a variant of the read needs it.
    void axis(int slot, const Vec& f, const Vec& first, const Vec& second, bool bilinear, bool border,
              int maxIndex, int maxFloat, int maskSlot, bool deferSecond = false) {
        if (border) {
            floorAxis(f, first, bilinear, true);
            insideMask(first, false, samplerVector(slot, maxIndex), maskSlot);
            if (bilinear) {
                insideMask(first, true, samplerVector(slot, maxIndex), maskSlot + 1);
                vmovaps(second, first);
                clampIndex(second, true, samplerVector(slot, maxIndex));
            }
            clampIndex(first, false, samplerVector(slot, maxIndex));
            return;
        }
        // Clamp: floor in floats, clamped to the image in floats (NaN goes to 0 there), then
        // whole. The weight f - floor(f) is the interpreter's f - float(floorToInt(f)) wherever
        // that lies in 0..1; beyond +-2^24 both are 0, and NaN and infinities give 0 through max.
        const Vec floor = bilinear && deferSecond ? second : t0;
        roundFloor(floor, f);
        if (bilinear) {
            vsubps(f, f, floor);
            vmaxps(f, f, constant(kZero));
        }
        vmaxps(t1, floor, constant(kZero));
        vminps(t1, t1, samplerVector(slot, maxFloat));
        vcvttps2dq(first, t1);
        if (bilinear && !deferSecond)
            secondIndex(slot, floor, second, maxFloat);
    }
    // The index after floor, clamped to the image, into second.
    void secondIndex(int slot, const Vec& floor, const Vec& second, int maxFloat) {
        vaddps(t1, floor, constant(kOne));
        vmaxps(t1, t1, constant(kZero));
        vminps(t1, t1, samplerVector(slot, maxFloat));
        vcvttps2dq(second, t1);
    }

    // Stores to extra(slot) whether index i (+1 when next) lies inside 0..max.
    void insideMask(const Vec& i, bool next, const Xbyak::Address& max, int slot) {
        const Vec x = next ? t2 : i;
        if (next)
            vpsubd(t2, i, constant(kMinusOneInt));
        if (w16_) {
            // Border masks live in k4..k7 while the read runs.
            vpcmpgtd(k1, x, constant(kMinusOneInt));
            vpcmpgtd(k2, x, max);
            kandnw(Xbyak::Opmask(slot), k2, k1);
            return;
        }
        vpcmpgtd(t0, x, constant(kMinusOneInt));
        vpcmpgtd(t1, x, max);
        vpandn(t0, t1, t0);
        vmovups(extra(slot), t0);
    }
    // i clamped to 0..max, in place (after adding one when next).
    void clampIndex(const Vec& i, bool next, const Xbyak::Address& max) {
        if (next)
            vpsubd(i, i, constant(kMinusOneInt));
        vpminsd(i, i, max);
        vpmaxsd(i, i, constant(kZero));
    }
    void gather(const Xbyak::Reg64& tex, const Vec& dst, const Vec& index) {
        if (w16_) {
            kxnorw(k1, k1, k1);
            vpgatherdd(dst | k1, ptr[tex + index * 4]);
            return;
        }
        vpcmpeqd(t1, t1, t1);
        vpgatherdd(dst, ptr[tex + index * 4], t1);
    }
    // The texels at row + left (and row + right when pair) into a (and b). Where every index lies
    // within sixteen texels from lane 0's (one row read at the source's scale, at half of it, or
    // enlarged), two loads and permutes replace the gathers; with eight lanes, where the left
    // indices lie within eight texels from lane 0's and the right ones within eight from one past
    // it (a row read at the source's scale or enlarged), one permute of one load each does. a and
    // b may be row or left only when no later read needs them; right is read before b is written.
    // The fastest path falls through; the others lie out of line (see cold_) and come back after
    // it, or with eight lanes and otherDone given, at otherDone: the one-load path then ends with
    // the offsets of the texels from lane 0's left one in t0 (and from one past it in t1) and lane
    // 0's left texel's index in rcx.
    // With rowAt given, the row starts are read from there (row is not loaded).
    void readRow(int slot, const Vec& row, const Vec& left, const Vec& right, const Vec& a, const Vec& b,
                 bool pair, Xbyak::Label* otherDone = nullptr,
                 const std::optional<Xbyak::Address>& rowAt = std::nullopt) {
        Xbyak::Label& gathered = coldLabel();
        Xbyak::Label& done = coldLabel();
        Xbyak::Label& back = otherDone ? *otherDone : done;
        const Xbyak::Reg64 tex = texels_;
        // The last start of a load of n texels that stays inside the image.
        const auto lastStart = [this, slot](int n) {
            return qword[r15 + samplerBytes(w16_) * slot + samplerLastStart(w16_, n)];
        };
        // dst = the row start + index.
        const auto atRow = [this, row, rowAt](const Vec& dst, const Vec& index) {
            if (rowAt)
                vpaddd(dst, index, *rowAt);
            else
                vpaddd(dst, row, index);
        };
        atRow(t0, left);
        vmovd(ecx, Xbyak::Xmm(t0.getIdx()));
        vpbroadcastd(t2, Xbyak::Xmm(t0.getIdx()));
        vpsubd(t0, t0, t2); // offsets of the left texels from lane 0's
        if (w16_) {
            // The window: 32 texels, permuted from its two halves.
            if (pair) {
                atRow(t1, right);
                vpsubd(t1, t1, t2);
                vpord(t2, t0, t1);
                vptestmd(k1, t2, constant(kWindowMask));
            } else {
                vptestmd(k1, t0, constant(kWindowMask));
            }
            kortestw(k1, k1);
            jnz(gathered, T_NEAR);
            cmp(rcx, lastStart(32));
            jg(gathered, T_NEAR);
            if (pair) {
                vmovdqu32(b, zword[tex + rcx * 4]);
                vpermt2d(b, t1, zword[tex + rcx * 4 + 64]);
            }
            if (!pair || a.getIdx() != b.getIdx()) {
                vmovdqu32(a, zword[tex + rcx * 4]);
                vpermt2d(a, t0, zword[tex + rcx * 4 + 64]);
            }
        } else {
            Xbyak::Label& wide = coldLabel();
            const Xbyak::Ymm yt0(t0.getIdx()), yt1(t1.getIdx()), ya(a.getIdx()), yb(b.getIdx());
            if (pair) {
                atRow(t1, right);
                vpsubd(t1, t1, t2);
                vpaddd(t1, t1, constant(kMinusOneInt)); // offsets from one past lane 0's left texel
                vpor(t2, t0, t1);
                vptest(t2, constant(kNarrowMask));
            } else {
                vptest(t0, constant(kNarrowMask));
            }
            jnz(wide, T_NEAR);
            cmp(rcx, lastStart(pair ? 9 : 8));
            jg(gathered, T_NEAR); // the sixteen-texel window would pass the end as well
            if (pair)
                vpermd(yb, yt1, yword[tex + rcx * 4 + 4]);
            vpermd(ya, yt0, yword[tex + rcx * 4]);
            // Sixteen texels: permutes of both halves, blended by the offset's bit 3.
            cold_.push_back([=, this, &wide, &gathered, &back] {
                L(wide);
                if (pair) {
                    vpsubd(t1, t1, constant(kMinusOneInt)); // offsets from lane 0's left texel again
                    vpor(t2, t0, t1);
                    vptest(t2, constant(kWindowMask));
                } else {
                    vptest(t0, constant(kWindowMask));
                }
                jnz(gathered, T_NEAR);
                cmp(rcx, lastStart(16));
                jg(gathered, T_NEAR);
                auto permute = [&](const Vec& dst, const Vec& offsets) {
                    const Xbyak::Ymm yt2(t2.getIdx()), yDst(dst.getIdx()), yOffsets(offsets.getIdx());
                    vpermd(yt2, yOffsets, yword[tex + rcx * 4 + 32]);
                    vpermd(yDst, yOffsets, yword[tex + rcx * 4]);
                    vpcmpgtd(offsets, offsets, constant(kSevenInt));
                    vpblendvb(dst, dst, t2, offsets);
                };
                if (pair)
                    permute(b, t1);
                permute(a, t0);
                jmp(back, T_NEAR);
            });
        }
        cold_.push_back([=, this, &gathered, &back] {
            L(gathered);
            atRow(t0, left);
            if (pair) {
                atRow(t2, right);
                gather(tex, b, t2);
            }
            gather(tex, a, t0);
            jmp(back, T_NEAR);
        });
        L(done);
    }

    // Texels outside the image on a Border axis take the border colour.
    void applyBorder(const Vec& texels, int slot, bool borderU, bool borderV, int xMask, int yMask) {
        if (!borderU && !borderV)
            return;
        if (w16_) {
            const Xbyak::Opmask valid = Xbyak::Opmask(borderU ? xMask : yMask);
            if (borderU && borderV) {
                kandw(k1, valid, Xbyak::Opmask(yMask));
            } else {
                kmovw(k1, valid);
            }
            vmovdqu32(t2, samplerVector(slot, kBorder));
            vpblendmd(texels | k1, t2, texels);
            return;
        }
        vmovups(t0, extra(borderU ? xMask : yMask));
        if (borderU && borderV)
            vandps(t0, t0, extra(yMask));
        vmovups(t2, samplerVector(slot, kBorder));
        vpblendvb(texels, t2, texels, t0);
    }

    void emitTex(const Instruction& in) {
        const bool slotKnown = in.sampler < p_.samplers.size();
        const SamplerState state = slotKnown ? p_.samplers[in.sampler].state : SamplerState{};
        auto inlineMode = [](TextureAddress m) {
            return m == TextureAddress::Clamp || m == TextureAddress::Border;
        };
        if (!slotKnown || !inlineMode(state.addressU) || !inlineMode(state.addressV)) {
            callOut(in);
            return;
        }
        const int channelDst[4] = {in.dst2, in.dst1, in.dst, in.dst3}; // bytes b, g, r, a
        bool live[4] = {};
        for (int k = 0; k < 4; ++k)
            live[k] = nextUse(channelDst[k], pc_ + 1) != kNever;
        if (!live[0] && !live[1] && !live[2] && !live[3])
            return; // nothing read
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < k; ++j)
                if ((live[k] || live[j]) && channelDst[k] == channelDst[j]) {
                    callOut(in); // channels into one register: the interpreter's order decides
                    return;
                }
        out_.inlineSamplers[in.sampler] = true;
        const int s = in.sampler;
        const bool bilinear = state.bilinear();
        const bool borderU = state.addressU == TextureAddress::Border;
        const bool borderV = state.addressV == TextureAddress::Border;

        // Row code whose v axis was worked out before the loop reads it from the row homes.
        const bool rowDone = rowUniform_ && rowHome_[std::size_t(pc_)] >= 0;
        // Texel positions: u * width (- 0.5 for bilinear), likewise v.
        const Source su = source(in.a), sv = rowDone ? Source{} : source(in.b);
        const Vec fx = V(takeTemp()), fy = V(takeTemp());
        vmulps(fx, inRegister(su, t0), samplerVector(s, kWidth));
        if (!rowDone)
            vmulps(fy, inRegister(sv, t0), samplerVector(s, kHeight));
        if (bilinear) {
            vsubps(fx, fx, constant(kHalf));
            if (!rowDone)
                vsubps(fy, fy, constant(kHalf));
        }
        // The coordinates are consumed: their registers may go.
        for (const Source& src : {su, sv})
            if (src.ymm >= 0 && owner_[src.ymm] != kTemp)
                pinned_[src.ymm] = false;
        const Vec xa = V(takeTemp()), ya = V(takeTemp());
        const Vec xb = bilinear ? V(takeTemp()) : xa, yb = bilinear ? V(takeTemp()) : ya;
        // The second column's index only where a variant reads it (not where every weight
        // across is 0).
        columnDeferred_ = bilinear && !borderU;
        axis(s, fx, xa, xb, bilinear, borderU, kMaxX, kMaxXf, 4, columnDeferred_);
        // Row code: the row weight and the second row's start are read from their homes only in
        // the variants that read the second row (see bilinearVariant).
        rowDeferred_ = rowDone && bilinear;
        firstRowAt_.reset();
        if (rowDone) {
            firstRowAt_ = rowHome(1); // read there by readRow
        } else {
            axis(s, fy, ya, yb, bilinear, borderV, kMaxY, kMaxYf, 6);
            vpmulld(ya, ya, samplerVector(s, kPitch));
        }
        texels_ = texelAddress(s);
        if (!bilinear) {
            const Vec c = fx;
            readRow(s, ya, xa, xa, c, c, false, nullptr, firstRowAt_);
            applyBorder(c, s, borderU, borderV, 4, 6);
            for (int k = 0; k < 4; ++k) {
                if (!live[k])
                    continue;
                const Vec d = define(channelDst[k]);
                vpshufb(t0, c, constant(kPickByte0 + k));
                vcvtdq2ps(t0, t0);
                vdivps(d, t0, constant(k255));
            }
            return;
        }
        if (!rowDone)
            vpmulld(yb, yb, samplerVector(s, kPitch));
        // Which weights are 0 in every lane, for bilinearVariant (the row weight's known before
        // the loop in the row code).
        if (w16_) {
            vcmpps(k1, fx, constant(kZero), 0x00);
            kmovw(ecx, k1);
            if (!rowDone) {
                vcmpps(k1, fy, constant(kZero), 0x00);
                kmovw(edx, k1);
            }
        } else {
            vcmpps(t0, fx, constant(kZero), 0x00);
            vmovmskps(ecx, t0);
            if (!rowDone) {
                vcmpps(t0, fy, constant(kZero), 0x00);
                vmovmskps(edx, t0);
            }
        }
        const int allLanes = w16_ ? 0xFFFF : 0xFF;
        rows_[0] = ya.getIdx();
        rows_[1] = yb.getIdx();
        columns_[0] = xa.getIdx();
        columns_[1] = xb.getIdx();
        const Vec c00 = fx, c10 = fy; // the weights are home
        const Vec c01 = ya, c11 = xa; // the top row's start and the left column are done with then
        for (int k = 0; k < 4; ++k)
            dst_[k] = live[k] ? define(channelDst[k]).getIdx() : -1;
        // A weight of 0 in every lane (taps on texel centres across or down) makes its texels'
        // products +0 or -0, and adding those to the non-negative sum of the others leaves it as
        // it is: such texels are not read. One variant of the code for each case.
        Xbyak::Label oneRow, oneColumn, oneTexel, done;
        if (rowDone)
            cmp(dword[r14 + rowHomeOffset(3)], allLanes);
        else
            cmp(edx, allLanes);
        je(oneRow, T_NEAR);
        cmp(ecx, allLanes);
        je(oneColumn, T_NEAR);
        bilinearVariant(s, true, true, borderU, borderV, c00, c10, c01, c11);
        jmp(done, T_NEAR);
        L(oneColumn);
        if (!w16_) {
            // Eight lanes: a row weight of 0.5 in every lane (taps half way between two rows).
            // The row code tested it before its loop.
            if (rowDone)
                cmp(dword[r14 + rowHomeOffset(3) + 4], 0xFF);
            else
                halfMask(c10);
            halfVariant(done,
                        [&] { bilinearVariant(s, true, false, borderU, borderV, c00, c10, c01, c11, true); });
        }
        bilinearVariant(s, true, false, borderU, borderV, c00, c10, c01, c11);
        jmp(done, T_NEAR);
        L(oneRow);
        cmp(ecx, allLanes);
        je(oneTexel, T_NEAR);
        if (!w16_) {
            // Eight lanes: a weight across of 0.5 in every lane (taps half way between columns).
            halfMask(c00);
            halfVariant(done,
                        [&] { bilinearVariant(s, false, true, borderU, borderV, c00, c10, c01, c11, true); });
        }
        bilinearVariant(s, false, true, borderU, borderV, c00, c10, c01, c11);
        jmp(done, T_NEAR);
        L(oneTexel);
        bilinearVariant(s, false, false, borderU, borderV, c00, c10, c01, c11);
        L(done);
    }

    // Eight lanes: sets the flags for halfVariant by whether weight is 0.5 in every lane.
    void halfMask(const Vec& weight) {
        vcmpps(t0, weight, constant(kHalf), 0x00);
        vmovmskps(edx, t0);
        cmp(edx, 0xFF);
    }
    // Where the flags say equal (a weight of 0.5 in every lane), emits the variant (which reads
    // only two texels a sample) and jumps to done; otherwise falls through past it.
    template <class Variant> void halfVariant(Xbyak::Label& done, Variant variant) {
        Xbyak::Label other;
        jne(other, T_NEAR);
        variant();
        jmp(done, T_NEAR);
        L(other);
    }

    // Reads the texels a bilinear sample needs (the second row and column where their weights
    // are not all 0) and writes the four channels home. fy, fx, x0 and y0 hold the top row's
    // start, the left and right columns and the bottom row's start; c01 and c11 are fy and fx.
    // halves: one of secondRow and secondColumn, whose weight is 0.5 in every lane (see below).
    void bilinearVariant(int s, bool secondRow, bool secondColumn, bool borderU, bool borderV, const Vec& c00,
                         const Vec& c10, const Vec& c01, const Vec& c11, bool halves = false) {
        const Vec ya = V(rows_[0]), yb = V(rows_[1]), xa = V(columns_[0]), xb = V(columns_[1]);
        if (secondColumn && columnDeferred_)
            secondIndex(s, xb, xb, kMaxXf);
        // Eight-lane row code reads the second row's start only where it reads that row in general
        // (out of line).
        const bool rowPair = secondRow && !w16_ && rowUniform_ && rowHome_[std::size_t(pc_)] >= 0;
        if (secondRow && rowDeferred_ && !rowPair)
            vmovups(yb, rowHome(2));
        // The weights, in extra homes 0..3, before the texels take their registers: wx is in c00,
        // wy in c10 (in the row code wy and 1 - wy are in row homes 0 and 5). As bilinearScalar
        // forms them; where wx or wy is 0 in every lane, 1 - 0 is 1 and the products it would
        // enter are the other factor exactly, and the single texel left has weight 1.
        const bool rowWeightsHome = secondRow && rowDeferred_;
        const Vec wx = c00, wy = c10;
        if (!halves && (secondColumn || (secondRow && !rowWeightsHome)))
            vmovups(t2, constant(kOne));
        if (secondRow && secondColumn) {
            vsubps(t0, t2, wx); // 1 - wx
            if (rowWeightsHome) {
                vmulps(t2, t0, rowHome(5));
                vmovups(extra(0), t2);
                vmulps(t2, wx, rowHome(5));
                vmovups(extra(1), t2);
                vmulps(t2, t0, rowHome(0));
                vmovups(extra(2), t2);
                vmulps(t2, wx, rowHome(0));
                vmovups(extra(3), t2);
            } else {
                vsubps(t1, t2, wy); // 1 - wy
                vmulps(t2, t0, t1);
                vmovups(extra(0), t2);
                vmulps(t2, wx, t1);
                vmovups(extra(1), t2);
                vmulps(t2, t0, wy);
                vmovups(extra(2), t2);
                vmulps(t2, wx, wy);
                vmovups(extra(3), t2);
            }
        } else if (halves) {
            // No weights are formed: see the channels below.
        } else if (secondColumn) {
            vsubps(t0, t2, wx);
            vmovups(extra(0), t0);
            vmovups(extra(1), wx);
        } else if (secondRow && !rowWeightsHome) {
            vsubps(t0, t2, wy);
            vmovups(extra(0), t0);
            vmovups(extra(2), wy);
        }
        // Where weight k is read from: 1 - wy and wy stay in their row homes where only rows mix.
        const auto weightAt = [&](int k) {
            if (rowWeightsHome && !secondColumn)
                return k == 0 ? rowHome(5) : rowHome(0);
            return extra(k);
        };
        if (rowPair) {
            // Row code: the second row lies the same distance on in every lane (see rowAxis), so
            // where the first row's texels came from one load, the second row's offsets are the
            // same, from lane 0's texel that distance on.
            // The second row's general read lies out of line.
            Xbyak::Label& general = coldLabel();
            Xbyak::Label& both = coldLabel();
            const Xbyak::Address lastStart =
                qword[r15 + samplerBytes(w16_) * s + samplerLastStart(w16_, secondColumn ? 9 : 8)];
            const Xbyak::Ymm yt0(t0.getIdx()), yt1(t1.getIdx()), y01(c01.getIdx()), y11(c11.getIdx());
            const Xbyak::Reg64 tex = texels_;
            readRow(s, ya, xa, xb, c00, c10, secondColumn, &general, firstRowAt_);
            const Xbyak::Address secondRowAt = rowHome(2);
            cold_.push_back([=, this, &general, &both] {
                L(general);
                vmovups(yb, secondRowAt);
                texels_ = tex; // as when the read was emitted
                readRow(s, yb, xa, xb, c01, c11, secondColumn);
                jmp(both, T_NEAR);
            });
            movsxd(rdx, dword[r14 + rowHomeOffset(4)]);
            add(rcx, rdx);
            cmp(rcx, lastStart);
            jg(general, T_NEAR);
            if (secondColumn)
                vpermd(y11, yt1, yword[tex + rcx * 4 + 4]);
            vpermd(y01, yt0, yword[tex + rcx * 4]);
            L(both);
        } else {
            readRow(s, ya, xa, xb, c00, c10, secondColumn, nullptr, firstRowAt_);
            if (secondRow)
                readRow(s, yb, xa, xb, c01, c11, secondColumn);
        }
        applyBorder(c00, s, borderU, borderV, 4, 6);
        if (secondColumn)
            applyBorder(c10, s, borderU, borderV, 5, 6);
        if (secondRow) {
            applyBorder(c01, s, borderU, borderV, 4, 7);
            if (secondColumn)
                applyBorder(c11, s, borderU, borderV, 5, 7);
        }
        // Halves with every channel read: the byte sums of both texels for two channels at once,
        // bytes 0 and 2 in the 16-bit halves of one vector and bytes 1 and 3 in another (no sum
        // exceeds 510), each then taken out of its half: the sums of the per-channel code below.
        if (halves && dst_[0] >= 0 && dst_[1] >= 0 && dst_[2] >= 0 && dst_[3] >= 0) {
            const Vec other = secondColumn ? c10 : c01;
            vpand(t0, c00, constant(kByteHalves));
            vpand(t2, other, constant(kByteHalves));
            vpaddd(t0, t0, t2);
            vpsrlw(t1, c00, 8);
            vpsrlw(t2, other, 8);
            vpaddd(t1, t1, t2);
            for (int k = 0; k < 4; ++k) {
                const Vec d = V(dst_[k]);
                const Vec& sums = k % 2 ? t1 : t0;
                if (k < 2)
                    vpand(d, sums, constant(kLowHalf));
                else
                    vpsrld(d, sums, 16);
                vcvtdq2ps(d, d);
                vmulps(d, d, constant(kHalfInv255));
            }
            return;
        }
        // (c00 w00 + c10 w10) + (c01 w01 + c11 w11), then / 255 as a product with 1/255.
        for (int k = 0; k < 4; ++k) {
            if (dst_[k] < 0)
                continue;
            const Xbyak::Address pick = constant(kPickByte0 + k);
            if (halves) {
                // Both weights are 1 - 0.5 = 0.5: each product of a byte value with it is exact and
                // so is their sum, (a + b) * 0.5; that times 1/255, rounded once, is (a + b) times
                // (1/255) / 2 (halving is exact), rounded once: the same float.
                vpshufb(t0, c00, pick);
                vpshufb(t1, secondColumn ? c10 : c01, pick);
                vpaddd(t0, t0, t1);
                vcvtdq2ps(t0, t0);
                vmulps(V(dst_[k]), t0, constant(kHalfInv255));
                continue;
            }
            auto product = [&](const Vec& dst, const Vec& texels, int weight) {
                vpshufb(dst, texels, pick);
                vcvtdq2ps(dst, dst);
                vmulps(dst, dst, weightAt(weight));
            };
            if (secondRow || secondColumn) {
                product(t0, c00, 0);
            } else {
                vpshufb(t0, c00, pick);
                vcvtdq2ps(t0, t0);
            }
            if (secondColumn) {
                product(t1, c10, 1);
                vaddps(t0, t0, t1);
            }
            if (secondRow) {
                product(t1, c01, 2);
                if (secondColumn) {
                    product(t2, c11, 3);
                    vaddps(t1, t1, t2);
                }
                vaddps(t0, t0, t1);
            }
            vmulps(V(dst_[k]), t0, constant(kInv255));
        }
    }

    // -- the colour: saturated, rounded to 8 bits a channel, packed as 0xAARRGGBB

    // Whether an output channel is the same at every step of a call: a uniform, or in the row
    // code a value worked out before the loop.
    bool fixedOutput(int r) const { return isUniform(r) || (rowUniform_ && invariant_[std::size_t(r)]); }
    // The channels from fixed outputs, packed once before the loop into their home.
    void packFixedOutputs() {
        packChannels(true);
        if (fixedChannels_)
            vmovups(home(packHome_), t2);
    }
    void packOutput() {
        pc_ = int(p_.code.size());
        for (int st = 0; st < streams_; ++st) {
            if (fixedChannels_ == 4)
                vmovups(t2, home(packHome_));
            packChannels(false, st);
            mov(rax, qword[rbx + offsetof(NativeArgs, out)]);
            vmovups(vec(rax + r12 + vb_ * st), t2);
        }
    }
    // Packs the fixed channels or the others of stream st into t2 (ORed into what the fixed ones
    // left there). The fixed channels are the same in both streams.
    void packChannels(bool fixed, int st = 0) {
        const int order[4] = {3, 0, 1, 2}; // a, r, g, b
        const int shifts[4] = {24, 16, 8, 0};
        // The first channel is formed in t2 itself; the first after the fixed ones is ORed with
        // their home.
        bool first = fixed || fixedChannels_ == 0;
        bool fixedAtHome = !fixed && fixedChannels_ > 0;
        for (int k = 0; k < 4; ++k) {
            const int r = outputOf(st, order[k]);
            if (fixedOutput(r) != fixed)
                continue;
            if (fixed)
                ++fixedChannels_;
            const Source v = fixed ? Source{-1, r} : source(r);
            const Vec w = first ? t2 : t0;
            if (std::size_t(r) < nearUnit_.size() && nearUnit_[std::size_t(r)]) {
                vmulps(w, inRegister(v, w), constant(k255));
            } else {
                vmaxps(w, inRegister(v, w), constant(kZero));
                vminps(w, w, constant(kOne));
                vmulps(w, w, constant(k255));
            }
            vaddps(w, w, constant(kHalf));
            vcvttps2dq(w, w);
            if (shifts[k])
                vpslld(w, w, shifts[k]);
            if (!first) {
                const auto orInto = [&](const Xbyak::Operand& other) {
                    if (w16_)
                        vpord(t2, t0, other);
                    else
                        vpor(t2, t0, other);
                };
                if (fixedAtHome)
                    orInto(home(packHome_));
                else
                    orInto(t2);
                fixedAtHome = false;
            }
            first = false;
        }
    }
};

// The program for the row code: each value an operation forms only from uniforms and the v
// coordinates gets a register of its own (registers are reused for other values further on), so
// that it can be worked out once before the loop and stay in its home.
PixelProgram withRowValuesApart(const PixelProgram& p) {
    PixelProgram out = p;
    std::vector<std::uint16_t> current(std::size_t(p.registerCount));
    std::vector<bool> same(std::size_t(p.registerCount), false); // the value is the same at every pixel
    for (int r = 0; r < p.registerCount; ++r)
        current[std::size_t(r)] = std::uint16_t(r);
    for (int r = 0; r < p.uniformRegisterCount; ++r)
        same[std::size_t(r)] = true;
    for (int k : {1, 3})
        if (p.inputBase + k < p.registerCount)
            same[std::size_t(p.inputBase + k)] = true;
    int next = p.registerCount;
    for (Instruction& in : out.code) {
        const int operands = in.op == Op::Tex ? 2 : operandCount(in.op);
        std::uint16_t* src[3] = {&in.a, &in.b, &in.c};
        bool allSame = true;
        for (int s = 0; s < operands; ++s) {
            if (*src[s] >= current.size())
                return p; // left to the checks of the general code
            *src[s] = current[*src[s]];
            allSame = allSame && same[*src[s]];
        }
        if (in.op != Op::Tex && allSame && in.dst < current.size() && next < 0xFFFF) {
            current[in.dst] = std::uint16_t(next);
            in.dst = std::uint16_t(next++);
            same.push_back(true);
            continue;
        }
        for (std::uint16_t d : {in.dst, in.dst1, in.dst2, in.dst3})
            if (d < current.size() && (d == in.dst || in.op == Op::Tex)) {
                current[d] = d;
                same[d] = false;
            }
    }
    for (std::uint16_t& r : out.output)
        if (r < current.size())
            r = current[r];
    out.registerCount = next;
    return out;
}

// The program twice, for code that shades two vectors of pixels a step: each instruction is
// followed by its copy for the second vector, whose registers (but the uniforms, which both
// read) lie registerCount - uniformRegisterCount above the first's. The result's output is the
// first copy's; the second's is the same registers that far up.
PixelProgram twoStreams(const PixelProgram& p, int& offset) {
    offset = p.registerCount - p.uniformRegisterCount;
    if (offset <= 0 || p.registerCount + offset > 0xFFFF)
        throw CompileError{"no room for a second copy of its registers"};
    PixelProgram out = p;
    out.code.clear();
    out.code.reserve(p.code.size() * 2);
    auto up = [&](std::uint16_t& r) {
        if (r >= p.uniformRegisterCount)
            r = std::uint16_t(r + offset);
    };
    for (const Instruction& in : p.code) {
        out.code.push_back(in);
        Instruction copy = in;
        const int operands = in.op == Op::Tex ? 2 : operandCount(in.op);
        std::uint16_t* src[3] = {&copy.a, &copy.b, &copy.c};
        for (int s = 0; s < operands; ++s)
            up(*src[s]);
        up(copy.dst);
        if (in.op == Op::Tex) {
            up(copy.dst1);
            up(copy.dst2);
            up(copy.dst3);
        }
        out.code.push_back(copy);
    }
    out.registerCount = p.registerCount + offset;
    return out;
}

#endif // DW_VM_NATIVE

// ---- 3. Compiling once per program ----------------------------------------------------------

#if DW_VM_NATIVE
// With DW_VM_JIT_DUMP=<folder>, each program's native code is written there as raw machine
// code ("pixelprogram-<n>-<instructions>-<lanes>.bin", the lanes "8x2" for two streams), for reading with a
// disassembler, and its address and size go to /tmp/perf-<pid>.map under the same name, so that a profiler
// names the code and its samples can be matched to the file's offsets.
void dumpCode(const Xbyak::CodeGenerator& gen, const PixelProgram& program, const std::string& lanes) {
    const char* folder = std::getenv("DW_VM_JIT_DUMP");
    if (!folder || !*folder)
        return;
    static std::atomic<int> serial{0};
    const std::string name =
        "pixelprogram-" + std::to_string(serial++) + "-" + std::to_string(program.code.size()) + "-" + lanes;
    const std::string path = std::string(folder) + "/" + name + ".bin";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(gen.getCode(), 1, gen.getSize(), f);
        std::fclose(f);
    } else {
        std::fprintf(stderr, "effect VM: cannot write native code to %s\n", path.c_str());
    }
    const std::string map = "/tmp/perf-" + std::to_string(getpid()) + ".map";
    if (std::FILE* f = std::fopen(map.c_str(), "a")) {
        std::fprintf(f, "%llx %zx %s\n",
                     static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(gen.getCode())),
                     gen.getSize(), name.c_str());
        std::fclose(f);
    }
}
#endif

std::unique_ptr<PixelJit> compileProgram(const PixelProgram& program, std::string& reason) {
#if DW_VM_NATIVE
    if (!kCpuHasAvx2) {
        reason = "the processor has no AVX2";
        return nullptr;
    }
    auto jit = std::make_unique<PixelJit>();
    jit->lanes = gLanes.load(std::memory_order_relaxed) == 16 && kCpuHasAvx512 ? 16 : 8;
    try {
        auto gen = std::make_unique<Generator>(program, *jit, jit->lanes == 16);
        gen->build();
        jit->entry = gen->getCode<PixelJit::Entry>();
        dumpCode(*gen, program, std::to_string(jit->lanes));
        jit->generator = std::move(gen);
        // The row code reads the same textures inline; where it cannot be made, the general
        // code serves every span, with the general code's record of what it reads.
        const std::vector<bool> generalSamplers = jit->inlineSamplers;
        try {
            const PixelProgram rowProgram = withRowValuesApart(program);
            auto row = std::make_unique<Generator>(rowProgram, *jit, jit->lanes == 16, true);
            row->build();
            if (row->hoistsAnything()) {
                jit->rowEntry = row->getCode<PixelJit::Entry>();
                dumpCode(*row, program, std::to_string(jit->lanes));
                jit->rowGenerator = std::move(row);
            }
        } catch (const std::exception&) {
            // no row code: the general code serves every span
        } catch (const CompileError&) {
            // likewise
        }
        if (!jit->rowEntry)
            jit->inlineSamplers = generalSamplers;
        for (std::size_t k = 0; k < generalSamplers.size(); ++k)
            jit->inlineSamplers[k] = jit->inlineSamplers[k] || generalSamplers[k];
        // Eight lanes: the code of two streams, for the general and the row entry. Where it
        // cannot be made, the one-stream code serves every step. Its reads are those of the
        // one-stream code's copies, so the record of the samplers read inline stays.
        if (jit->lanes == 8) {
            const std::vector<bool> oneStream = jit->inlineSamplers;
            try {
                int offset = 0;
                const PixelProgram pair = twoStreams(program, offset);
                auto gen2 = std::make_unique<Generator>(pair, *jit, false, false, offset);
                gen2->build();
                jit->pairEntry = gen2->getCode<PixelJit::Entry>();
                dumpCode(*gen2, program, "8x2");
                jit->pairGenerator = std::move(gen2);
                if (jit->rowEntry) {
                    const PixelProgram rowPair = twoStreams(withRowValuesApart(program), offset);
                    auto row2 = std::make_unique<Generator>(rowPair, *jit, false, true, offset);
                    row2->build();
                    jit->rowPairEntry = row2->getCode<PixelJit::Entry>();
                    dumpCode(*row2, program, "8x2");
                    jit->rowPairGenerator = std::move(row2);
                }
            } catch (const std::exception&) {
                jit->pairEntry = jit->rowPairEntry = nullptr;
            } catch (const CompileError&) {
                jit->pairEntry = jit->rowPairEntry = nullptr;
            }
            for (std::size_t k = 0; k < oneStream.size(); ++k)
                jit->inlineSamplers[k] = jit->inlineSamplers[k] || oneStream[k];
        }
    } catch (const CompileError& e) {
        reason = e.reason;
        return nullptr;
    } catch (const std::exception& e) {
        reason = std::string("the code generator failed: ") + e.what();
        return nullptr;
    }
    return jit;
#else
    (void)program;
    reason = "native code is made for x86-64 only";
    return nullptr;
#endif
}

} // namespace

PixelJitSlot::PixelJitSlot() = default;

PixelJitSlot::PixelJitSlot(const PixelJitSlot&) {}

PixelJitSlot& PixelJitSlot::operator=(const PixelJitSlot&) {
    std::lock_guard lock(mutex_);
    code_.reset();
    reason_.clear();
    state_.store(0, std::memory_order_release);
    return *this;
}

PixelJitSlot::~PixelJitSlot() = default;

void PixelJitSlot::compileOnce(const PixelProgram& program) const {
    if (state_.load(std::memory_order_acquire) != 0)
        return;
    std::lock_guard lock(mutex_);
    if (state_.load(std::memory_order_relaxed) != 0)
        return;
    code_ = compileProgram(program, reason_);
    if (!code_)
        std::fprintf(stderr, "effect VM: a pixel program of %zu instructions runs interpreted: %s\n",
                     program.code.size(), reason_.c_str());
    state_.store(code_ ? 1 : 2, std::memory_order_release);
}

const PixelJit* PixelJitSlot::get(const PixelProgram& program) const {
    compileOnce(program);
    return state_.load(std::memory_order_acquire) == 1 ? code_.get() : nullptr;
}

std::string PixelJitSlot::fallbackReason(const PixelProgram& program) const {
    compileOnce(program);
    std::lock_guard lock(mutex_);
    return reason_;
}

void setJitLanes(int lanes) {
    gLanes.store(lanes == 8 ? 8 : 16, std::memory_order_relaxed);
}

int jitLanes(const PixelProgram& program) {
    const PixelJit* jit = program.jit.get(program);
    return jit ? jit->lanes : 0;
}

void setJitEnabled(bool enabled) {
    gJit.store(enabled, std::memory_order_relaxed);
}

bool jitActive() {
    return kCpuHasAvx2 && gJit.load(std::memory_order_relaxed) && wideKernelsActive();
}

std::string jitFallbackReason(const PixelProgram& program) {
    return program.jit.fallbackReason(program);
}

// ---- 4. Shading a span ----------------------------------------------------------------------

namespace detail {

bool runSpanNative(const PassState& pass, int count, const float* u0, const float* v0, const float* u1,
                   const float* v1, std::uint32_t* outArgb, SpanScratch& s, unsigned constantRows) {
    if (!jitActive())
        return false;
    const PixelProgram& prog = *pass.program;
    const PixelJit* jit = prog.jit.get(prog);
    if (!jit)
        return false;
    // v coordinates given as one value: taken so where the row code checks no other v and reads
    // them only before its loop (the last steps' general code reads two steps' copies of them);
    // elsewhere they are filled out to the span's length.
    constantRows &= 0xAu;
    if (constantRows &&
        (!jit->rowEntry || (jit->rowLoopInputs & constantRows) || (jit->rowInputs & 0xAu & ~constantRows))) {
        s.fillOutConstantRows(count, constantRows, v0, v1);
        constantRows = 0;
    }
    constexpr int L = SpanScratch::kLanes;
    const int W = jit->lanes;
    const bool w16 = W == 16;
    const std::size_t constantFloats =
        std::size_t(kConstantCount + prog.uniformRegisterCount) * std::size_t(W);
    const std::size_t samplerFloats = prog.samplers.size() * std::size_t(samplerBytes(w16) / 4);
    const std::size_t homeFloats = std::size_t(jit->homes) * std::size_t(W);
    const std::size_t padFloats = std::size_t(4 * W + W + L); // tail inputs, tail colours, zeros
    auto base = [&] {
        auto p = reinterpret_cast<std::uintptr_t>(s.nativeData_.data());
        return reinterpret_cast<float*>((p + 63) & ~std::uintptr_t(63));
    };
    if (s.nativeSerial_ != pass.serial || s.nativeProgram_ != &prog) {
        s.nativeSerial_ = pass.serial;
        s.nativeProgram_ = &prog;
        s.nativeUsable_ = true;
        for (std::size_t k = 0; k < jit->inlineSamplers.size(); ++k) {
            const TextureView& t = pass.textures[k];
            if (jit->inlineSamplers[k] &&
                !(t.valid() && std::size_t(t.height) * std::size_t(t.pitchPixels) < (std::size_t(1) << 31)))
                s.nativeUsable_ = false;
        }
        if (!s.nativeUsable_)
            return false;
        s.nativeData_.assign(constantFloats + samplerFloats + homeFloats + padFloats + 16, 0.f);
        float* block = base();
        fillConstants(block, W);
        for (int r = 0; r < prog.uniformRegisterCount; ++r)
            std::fill_n(block + W * (kConstantCount + r), W, pass.uniformValues[std::size_t(r)]);
        auto* samplers = reinterpret_cast<std::uint8_t*>(block + constantFloats);
        for (std::size_t k = 0; k < prog.samplers.size(); ++k) {
            const TextureView& t = pass.textures[k];
            if (!t.valid())
                continue;
            std::uint8_t* slot = samplers + k * std::size_t(samplerBytes(w16));
            auto* v = reinterpret_cast<float*>(slot);
            auto* n = reinterpret_cast<std::int32_t*>(slot);
            std::fill_n(v + W * kWidth, W, float(t.width));
            std::fill_n(v + W * kHeight, W, float(t.height));
            std::fill_n(n + W * kMaxX, W, t.width - 1);
            std::fill_n(n + W * kMaxY, W, t.height - 1);
            std::fill_n(v + W * kMaxXf, W, float(t.width - 1));
            std::fill_n(v + W * kMaxYf, W, float(t.height - 1));
            std::fill_n(n + W * kPitch, W, t.pitchPixels);
            std::fill_n(n + W * kBorder, W, std::int32_t(prog.samplers[k].state.borderColor));
            const std::uint32_t* texels = t.argb;
            std::memcpy(slot + samplerBase(w16), &texels, sizeof texels);
            // Rows beyond the width need not exist after the last row.
            const std::int64_t end = std::int64_t(t.height - 1) * t.pitchPixels + t.width;
            for (int n : kLoadLengths) {
                const std::int64_t last = end - n; // negative where no such load fits
                std::memcpy(slot + samplerLastStart(w16, n), &last, sizeof last);
            }
        }
    }
    if (!s.nativeUsable_)
        return false;
    float* block = base();
    NativeArgs args;
    args.constants = block;
    args.samplers = reinterpret_cast<const std::uint8_t*>(block + constantFloats);
    args.homes = block + constantFloats + samplerFloats;
    args.pass = &pass;
    args.uniformCount = prog.uniformRegisterCount;
    args.lanes = W;
    float* tailInputs = args.homes + homeFloats;
    auto* tailOut = reinterpret_cast<std::uint32_t*>(tailInputs + 4 * W);
    const float* zeros = tailInputs + 5 * W;
    const float* sources[4] = {u0, v0, u1, v1};
    // A v given as one value is read from two steps' copies of it, wherever the code is.
    static_assert(kRowValuesGiven >= 32, "two steps of sixteen lanes");
    alignas(64) float rowValues[2][32];
    bool fixed[4] = {};
    for (int k : {1, 3})
        if ((constantRows & (1u << k)) && sources[k]) {
            std::fill_n(rowValues[k / 2], 32, sources[k][0]);
            sources[k] = rowValues[k / 2];
            fixed[k] = true;
        }
    args.rowsConstant = constantRows ? 1 : 0;
    // Chunks of at most L pixels, so that a missing coordinate set reads the L zeros.
    // A missing coordinate set that the code reads needs its L zeros: chunks of at most L pixels
    // then; otherwise the span in one (the row code's work before its loop done once).
    bool zerosRead = false;
    for (int k = 0; k < 4; ++k)
        zerosRead = zerosRead || (!sources[k] && (jit->inputsRead >> k & 1u));
    const int chunk = zerosRead ? L : std::max(count, 1);
    for (int start = 0; start < count; start += chunk) {
        const int n = std::min(chunk, count - start);
        // The steps of the loops: with two-stream code an even number of them (one where the
        // chunk holds fewer than two). What is left after them is shaded by one step, or one
        // pair of steps, that ends at the chunk's end, over pixels already shaded: they come out
        // the same, as every pixel's colour follows from its own coordinates alone.
        int whole = n / W * W;
        if (jit->pairEntry && n >= 2 * W)
            whole = n / (2 * W) * (2 * W);
        if (whole > 0) {
            for (int k = 0; k < 4; ++k)
                args.inputs[k] = fixed[k] ? sources[k] : sources[k] ? sources[k] + start : zeros;
            args.out = outArgb + start;
            args.groups = whole / W;
            // The row code stops at the first step whose v coordinates differ from the first
            // step's; the general code does the rest. The two-stream code takes the even number
            // of steps, the one-stream code the last.
            bool stopped = false;
            auto run = [&](PixelJit::Entry pair, PixelJit::Entry one) {
                const std::int64_t even = pair ? args.groups & ~std::int64_t(1) : 0;
                for (PixelJit::Entry entry : {pair, one}) {
                    const std::int64_t steps = entry == pair ? even : args.groups;
                    if (stopped || steps <= 0)
                        continue;
                    NativeArgs part = args;
                    part.groups = steps;
                    entry(&part);
                    const std::int64_t done = part.doneBytes / std::int64_t(4 * W);
                    for (int k = 0; k < 4; ++k)
                        if (!fixed[k] && (sources[k] || zerosRead)) // zeros that are not read stay
                            args.inputs[k] += done * W;
                    args.out += done * W;
                    args.groups -= done;
                    stopped = done < steps;
                }
            };
            if (jit->rowEntry)
                run(jit->rowPairEntry, jit->rowEntry);
            if (stopped && constantRows) {
                // Not expected (the rows are the same in every lane): the span again in full.
                for (int k : {1, 3})
                    if (fixed[k]) {
                        std::vector<float>& values = s.rowValues_[k / 2];
                        values.assign(std::size_t(count), rowValues[k / 2][0]);
                        (k == 1 ? v0 : v1) = values.data();
                    }
                return runSpanNative(pass, count, u0, v0, u1, v1, outArgb, s, 0);
            }
            stopped = false;
            run(jit->pairEntry, jit->entry);
        }
        if (whole < n && n >= W) {
            const int steps = n - whole > W ? 2 : 1; // two only after pairs of steps
            const int from = n - steps * W;
            for (int k = 0; k < 4; ++k)
                args.inputs[k] = fixed[k]     ? sources[k]
                                 : sources[k] ? sources[k] + start + from
                                 : zerosRead  ? zeros + from
                                              : zeros;
            args.out = outArgb + start + from;
            args.groups = steps;
            (steps == 2 ? jit->pairEntry : jit->entry)(&args);
        } else if (whole < n) {
            // Fewer pixels than a step: through copies padded with zeros to a whole step.
            const int rest = n - whole;
            for (int k = 0; k < 4; ++k) {
                float* copy = tailInputs + W * k;
                std::fill_n(copy, W, 0.f);
                if (sources[k])
                    std::copy_n(fixed[k] ? sources[k] : sources[k] + start + whole, rest, copy);
                args.inputs[k] = copy;
            }
            args.out = tailOut;
            args.groups = 1;
            jit->entry(&args);
            std::copy_n(tailOut, rest, outArgb + start + whole);
        }
    }
    return true;
}

} // namespace detail

} // namespace platform::gpu
