// What a pass state's colour depends on. Sections: values | instructions | the walk.
#include "platform/gpu/effect/PassAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace platform::gpu {

namespace {

// ---- values ------------------------------------------------------------------------------------

constexpr double kInf = std::numeric_limits<double>::infinity();
// Bounds beyond this may round to infinity in a 32-bit float.
constexpr double kFiniteLimit = 3.0e38;
// Widening of computed bounds for the rounding of a 32-bit result.
constexpr double kRounding = 1e-6;
constexpr std::uint64_t kAll = ~std::uint64_t(0);

/// What is known of one register over every pixel: its value when it is the same for all, the
/// range of its values and whether they are all finite numbers, and the sampler slots they can
/// depend on. `sign` names slots that can change only whether a zero is +0 or -0.
struct Value {
    bool known = false;
    float value = 0.f;
    double lo = -kInf;
    double hi = kInf;
    bool finite = false;
    std::uint64_t deps = kAll;
    std::uint64_t sign = 0;

    std::uint64_t all() const { return deps | sign; }
    bool zero() const { return finite && lo == 0.0 && hi == 0.0; }
};

Value constant(float v) {
    Value out;
    out.known = true;
    out.value = v;
    out.finite = std::isfinite(v);
    out.lo = out.finite ? v : -kInf;
    out.hi = out.finite ? v : kInf;
    out.deps = 0;
    return out;
}

/// A value in [lo, hi] (widened for rounding), finite when the bounds are.
Value ranged(double lo, double hi, std::uint64_t deps, std::uint64_t sign) {
    Value out;
    out.deps = deps;
    out.sign = sign;
    if (std::isnan(lo) || std::isnan(hi)) {
        out.lo = -kInf;
        out.hi = kInf;
        return out;
    }
    out.lo = lo - std::fabs(lo) * kRounding;
    out.hi = hi + std::fabs(hi) * kRounding;
    out.finite = std::fabs(out.lo) <= kFiniteLimit && std::fabs(out.hi) <= kFiniteLimit;
    return out;
}

/// Any value at all.
Value unknown(std::uint64_t deps) {
    Value out;
    out.deps = deps;
    return out;
}

/// A value that is ±0 for every pixel depends on its inputs only in its sign.
Value normalised(Value v) {
    if (!v.known && v.zero()) {
        v.sign |= v.deps;
        v.deps = 0;
    }
    return v;
}

// ---- instructions ------------------------------------------------------------------------------

Value add(const Value& a, const Value& b, bool subtract) {
    // x + (±0) and x - (±0) are x, up to the sign of a zero result.
    if (b.zero()) {
        Value out = a;
        out.known = false;
        out.sign |= b.sign;
        return a.known && a.value != 0.f ? a : out;
    }
    if (a.zero() && !subtract) {
        Value out = b;
        out.known = false;
        out.sign |= a.sign;
        return b.known && b.value != 0.f ? b : out;
    }
    if (!a.finite || !b.finite)
        return unknown(a.deps | b.deps);
    const double lo = subtract ? a.lo - b.hi : a.lo + b.lo;
    const double hi = subtract ? a.hi - b.lo : a.hi + b.hi;
    return ranged(lo, hi, a.deps | b.deps, a.sign | b.sign);
}

Value multiply(const Value& a, const Value& b) {
    // ±0 times a finite number is ±0, whatever that number is.
    if (a.zero() && b.finite)
        return ranged(0.0, 0.0, 0, a.sign | b.all());
    if (b.zero() && a.finite)
        return ranged(0.0, 0.0, 0, b.sign | a.all());
    if (!a.finite || !b.finite)
        return unknown(a.deps | b.deps);
    const double p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return ranged(*std::min_element(p, p + 4), *std::max_element(p, p + 4), a.deps | b.deps, a.sign | b.sign);
}

/// The instruction run on one lane of known operands, with the VM's own arithmetic.
float evaluate(const Instruction& in, const Value& a, const Value& b, const Value& c) {
    float lanes[4] = {0.f, a.value, b.value, c.value};
    float* regs[4] = {&lanes[0], &lanes[1], &lanes[2], &lanes[3]};
    Instruction local = in;
    local.dst = 0;
    local.a = 1;
    local.b = 2;
    local.c = 3;
    executeInstruction(local, 1, regs, nullptr);
    return lanes[0];
}

Value step(const Instruction& in, const Value& a, const Value& b, const Value& c) {
    const int operands = operandCount(in.op);
    const bool allKnown = a.known && (operands < 2 || b.known) && (operands < 3 || c.known);
    if (allKnown)
        return constant(evaluate(in, a, b, c));
    switch (in.op) {
    case Op::Mov:
        return a;
    case Op::Add:
        return add(a, b, false);
    case Op::Sub:
        return add(a, b, true);
    case Op::Mul:
        return multiply(a, b);
    case Op::Mad:
        return add(normalised(multiply(a, b)), c, false);
    case Op::Neg:
        return a.finite ? ranged(-a.hi, -a.lo, a.deps, a.sign) : unknown(a.deps);
    case Op::Abs:
        if (!a.finite)
            return unknown(a.deps);
        return ranged(a.lo <= 0.0 && a.hi >= 0.0 ? 0.0 : std::min(std::fabs(a.lo), std::fabs(a.hi)),
                      std::max(std::fabs(a.lo), std::fabs(a.hi)), a.deps, a.sign);
    case Op::Min:
    case Op::Max:
        if (!a.finite || !b.finite)
            return unknown(a.all() | b.all());
        if (in.op == Op::Min)
            return ranged(std::min(a.lo, b.lo), std::min(a.hi, b.hi), a.deps | b.deps, a.sign | b.sign);
        return ranged(std::max(a.lo, b.lo), std::max(a.hi, b.hi), a.deps | b.deps, a.sign | b.sign);
    case Op::Saturate:
        // Always within 0..1, a NaN included.
        if (!a.finite)
            return ranged(0.0, 1.0, a.all(), 0);
        return ranged(std::clamp(a.lo, 0.0, 1.0), std::clamp(a.hi, 0.0, 1.0), a.deps, a.sign);
    case Op::Floor:
    case Op::Ceil:
    case Op::Trunc:
        return a.finite ? ranged(std::floor(a.lo), std::ceil(a.hi), a.deps, a.sign) : unknown(a.all());
    case Op::Frac:
        return a.finite ? ranged(0.0, 1.0, a.deps, a.sign) : unknown(a.all());
    case Op::Sin:
    case Op::Cos:
        return a.finite ? ranged(-1.0, 1.0, a.deps, a.sign) : unknown(a.all());
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
    case Op::Eq:
    case Op::Ne:
    case Op::And:
    case Op::Or:
    case Op::Not:
        // Comparisons and truth values do not tell +0 from -0.
        return ranged(0.0, 1.0, a.deps | (operands >= 2 ? b.deps : 0), 0);
    case Op::Select: {
        if (a.known)
            return a.value != 0.f ? b : c;
        if (!b.finite || !c.finite)
            return unknown(a.deps | b.all() | c.all());
        return ranged(std::min(b.lo, c.lo), std::max(b.hi, c.hi), a.deps | b.deps | c.deps, b.sign | c.sign);
    }
    default:
        return unknown(a.all() | (operands >= 2 ? b.all() : 0) | (operands >= 3 ? c.all() : 0));
    }
}

} // namespace

// ---- the walk ----------------------------------------------------------------------------------

namespace {

/// Walks the per-pixel code once with the pass's uniform values and the texture coordinate
/// inputs in the given ranges (u0, v0, u1, v1); calls tex(instruction, u, v) for every Tex.
/// Returns the registers as they end.
template <class OnTex>
std::vector<Value> walk(const PassState& pass, const std::array<TexCoordRange, 4>& inputs, OnTex&& tex) {
    const PixelProgram& program = *pass.program;
    // Registers not written yet could hold anything: they depend on every slot.
    std::vector<Value> regs(std::size_t(std::max(program.registerCount, 1)));
    for (int r = 0; r < program.uniformRegisterCount && std::size_t(r) < regs.size(); ++r)
        regs[std::size_t(r)] =
            constant(std::size_t(r) < pass.uniformValues.size() ? pass.uniformValues[std::size_t(r)] : 0.f);
    for (int k = 0; k < 4; ++k) {
        const std::size_t r = std::size_t(program.inputBase + k);
        if (r < regs.size())
            regs[r] = ranged(inputs[std::size_t(k)].lo, inputs[std::size_t(k)].hi, 0, 0);
    }
    const Value none = unknown(kAll);
    auto reg = [&](std::uint16_t r) -> const Value& { return r < regs.size() ? regs[r] : none; };
    auto put = [&](std::uint16_t r, const Value& v) {
        if (r < regs.size())
            regs[r] = normalised(v);
    };
    for (const Instruction& in : program.code) {
        if (in.op == Op::Tex) {
            tex(in, reg(in.a), reg(in.b));
            const std::uint64_t slot = std::uint64_t(1) << std::min<unsigned>(in.sampler, 63);
            const Value texel = ranged(0.0, 1.0, slot | reg(in.a).all() | reg(in.b).all(), 0);
            for (std::uint16_t d : {in.dst, in.dst1, in.dst2, in.dst3})
                put(d, texel);
            continue;
        }
        put(in.dst, step(in, reg(in.a), reg(in.b), reg(in.c)));
    }
    return regs;
}

/// The texels [first, last] of one axis of size texels that sampling at coordinates in
/// [lo, hi] may read, as sampleTexture addresses them; false when that is not known.
bool axisTexels(const Value& c, int size, bool bilinear, TextureAddress mode, int& first, int& last) {
    if (!c.finite || size <= 0)
        return false;
    // Beyond this the sampler's float-to-index conversion saturates; such reads are not followed.
    constexpr double kIndexLimit = 1 << 23;
    const double offset = bilinear ? 0.5 : 0.0;
    const double lo = c.lo * size - offset, hi = c.hi * size - offset;
    if (!(lo > -kIndexLimit && hi < kIndexLimit))
        return false;
    // The products above are rounded in 32-bit floats by the sampler: a margin covers that.
    first = int(std::floor(lo - std::fabs(lo) * kRounding - kRounding));
    last = int(std::floor(hi + std::fabs(hi) * kRounding + kRounding)) + (bilinear ? 1 : 0);
    if (first >= 0 && last < size)
        return true;
    if (mode != TextureAddress::Clamp)
        return false;
    first = std::clamp(first, 0, size - 1);
    last = std::clamp(last, 0, size - 1);
    return true;
}

} // namespace

std::vector<bool> registersNearUnitRange(const PixelProgram& program) {
    const std::size_t count = std::size_t(std::max(program.registerCount, 1));
    std::vector<Value> regs(count, unknown(kAll));
    const Value none = unknown(kAll);
    auto reg = [&](std::uint16_t r) -> const Value& { return r < regs.size() ? regs[r] : none; };
    // The uniforms: constants as they are, parameters anything, then the code on them.
    for (const auto& k : program.constants)
        if (k.reg < regs.size())
            regs[k.reg] = constant(k.value);
    for (const auto& l : program.parameterLoads)
        if (l.reg < regs.size())
            regs[l.reg] = unknown(0);
    for (const Instruction& in : program.uniformCode)
        if (in.op != Op::Tex && in.dst < regs.size())
            regs[in.dst] = normalised(step(in, reg(in.a), reg(in.b), reg(in.c)));
    const auto unit = [](const Value& v) { return v.finite && v.lo >= -1e-3 && v.hi <= 1.0 + 1e-3; };
    // Per register: how often it was written, and for a difference b - a of values in the unit
    // range (a lerp's first step) the register and the write of a it was formed from and the
    // range of both.
    std::vector<std::uint32_t> writes(count, 0);
    struct Difference {
        bool set = false;
        std::uint16_t a = 0;
        std::uint32_t aWrite = 0;
        double lo = 0.0;
        double hi = 0.0;
    };
    std::vector<Difference> differences(count);
    auto put = [&](std::uint16_t r, const Value& v, const Difference& d) {
        if (r >= regs.size())
            return;
        regs[r] = normalised(v);
        ++writes[r];
        differences[r] = d;
    };
    for (const Instruction& in : program.code) {
        if (in.op == Op::Tex) {
            const std::uint64_t slot = std::uint64_t(1) << std::min<unsigned>(in.sampler, 63);
            const Value texel = ranged(0.0, 1.0, slot | reg(in.a).all() | reg(in.b).all(), 0);
            for (std::uint16_t d : {in.dst, in.dst1, in.dst2, in.dst3})
                put(d, texel, {});
            continue;
        }
        const Value &a = reg(in.a), &b = reg(in.b), &c = reg(in.c);
        Value out = step(in, a, b, c);
        Difference made;
        if (in.op == Op::Sub && in.b < count && unit(a) && unit(b))
            made = {true, in.b, writes[in.b], std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
        if (in.op == Op::Mad && in.a < count && in.c < count) {
            // (b - a) * t + a with a and b in the unit range, a as the difference saw it, and t in
            // 0..1 (but for the widening of its bounds): the exact value lies between a and b (or
            // as far beyond them as t beyond 0..1 times b - a), and three roundings move it by a
            // few 1e-7 at most.
            const Difference& d = differences[in.a];
            if (d.set && d.a == in.c && d.aWrite == writes[in.c] && b.finite && b.lo >= -1e-5 &&
                b.hi <= 1.0 + 1e-5) {
                out = Value{};
                out.lo = d.lo - 1e-4;
                out.hi = d.hi + 1e-4;
                out.finite = true;
                out.deps = a.deps | b.deps | c.deps;
                out.sign = a.sign | b.sign | c.sign;
            }
        }
        put(in.dst, out, made);
    }
    std::vector<bool> near(count);
    for (std::size_t r = 0; r < count; ++r)
        near[r] = unit(regs[r]);
    return near;
}

std::uint64_t samplersShapingColour(const PassState& pass) {
    if (!pass.program)
        return 0;
    std::array<TexCoordRange, 4> any;
    for (TexCoordRange& r : any)
        r = {-kFiniteLimit / 2, kFiniteLimit / 2};
    const std::vector<Value> regs = walk(pass, any, [](const Instruction&, const Value&, const Value&) {});
    const Value none = unknown(kAll);
    std::uint64_t shaping = 0;
    // The colour is saturated and rounded to 8 bits a channel, which +0 and -0 give alike.
    for (std::uint16_t r : pass.program->output)
        shaping |= (r < regs.size() ? regs[r] : none).deps;
    return shaping;
}

Rect texelsSampled(const PassState& pass, std::size_t slot, const std::array<TexCoordRange, 4>& inputs) {
    if (!pass.program || slot >= pass.textures.size() || !pass.textures[slot].valid())
        return Rect{};
    const TextureView& view = pass.textures[slot];
    const Rect whole{0, 0, view.width, view.height};
    const SamplerState state =
        slot < pass.program->samplers.size() ? pass.program->samplers[slot].state : SamplerState{};
    Rect box{};
    bool all = false;
    walk(pass, inputs, [&](const Instruction& in, const Value& u, const Value& v) {
        if (std::size_t(in.sampler) != slot || all)
            return;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (!axisTexels(u, view.width, state.bilinear(), state.addressU, x0, x1) ||
            !axisTexels(v, view.height, state.bilinear(), state.addressV, y0, y1)) {
            all = true;
            return;
        }
        const Rect r{x0, y0, x1 + 1, y1 + 1};
        box = box.empty() ? r
                          : Rect{std::min(box.left, r.left), std::min(box.top, r.top),
                                 std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
    });
    return all ? whole : box;
}

} // namespace platform::gpu
