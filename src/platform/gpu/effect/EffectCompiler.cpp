// The effect compiler's middle and back end.
//   1. Limits and small helpers
//   2. Builder: SSA code with constant folding, common subexpressions, dead code removal and
//      register allocation into a PixelProgram
//   3. Values, conversions and operators
//   4. Statements: scopes, branches as selects, unrolled loops, returns under a mask
//   5. Calls: inlined functions and intrinsics
//   6. Entry points: pixel shader inputs and outputs
//   7. Module: parameters, annotations, samplers, techniques and passes
#include "platform/gpu/effect/EffectCompiler.h"

#include "platform/gpu/effect/EffectAst.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace platform::gpu {

// ---- 1. Limits and small helpers -------------------------------------------------------------

namespace fx {
namespace {

constexpr int kMaxLoopIterations = 1024;
// The entry function sits on stack_ as well, so a shader gets 15 levels of calls below it.
constexpr int kMaxInlineDepth = 16;
constexpr std::size_t kMaxInstructions = 200000; // emitted per program, before dead code removal
constexpr long kMaxWork = 100000;                // statements and expressions compiled per program
// finish() writes register numbers as 16-bit values, hence this bound.
constexpr int kMaxRegisters = 65535;
constexpr int kMaxSamplers = 16;

// Changes ASCII letters alone, whatever the locale. Semantics, state names and enumerators pass
// through it, so they match in any letter case, and the words they are compared with must be
// written in upper case.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

constexpr int kMaxComponents = 1 << 16; // numbers in one value (a variable or a parameter)

// Numbers in a value of the type; saturates just above kMaxComponents, so it never overflows.
int componentCount(const Type& t, const Module& m) {
    // Objects such as samplers and textures count as 0 numbers. A float4x4[3] gives 16 * 3 = 48,
    // and a struct gives the sum of its members. The sum is capped after each member and the
    // product is formed in long long before its own cap, so big arrays of structs stay in range.
    long long per = 0;
    if (t.numeric()) {
        per = t.rows * t.cols;
    } else if (t.base == Base::Struct && t.structId >= 0 && std::size_t(t.structId) < m.structs.size()) {
        for (const auto& mem : m.structs[t.structId].members)
            per = std::min<long long>(per + componentCount(mem.type, m), kMaxComponents + 1);
    }
    return int(std::min<long long>(per * (t.elements > 0 ? t.elements : 1), kMaxComponents + 1));
}

// Turns the saturated count into an error. Call it before registers or numbers are allocated for a
// type, so that an oversized declaration fails first.
int checkedCount(const Type& t, const Module& m, Loc loc) {
    int n = componentCount(t, m);
    if (n > kMaxComponents)
        fail(loc, "value too large: more than " + std::to_string(kMaxComponents) + " numbers");
    return n;
}

// The operand of higher rank sets the base type of a mixed operation, so int with float gives
// float. A non-numeric type would get 2 as well, so callers check for numbers first.
int rankOf(Base b) {
    return b == Base::Bool ? 0 : b == Base::Int ? 1 : 2;
}

// ---- 2. Builder ------------------------------------------------------------------------------

enum class RegKind : std::uint8_t { Const, Param, Input, Uniform, Varying };

// What is known about one virtual register. Const, Param and Uniform registers hold the same
// number for every pixel, while Input and Varying ones differ per pixel. value has a meaning for
// Const alone; offset is the index into the parameter constants for Param and the input number 0
// to 3 for Input.
struct RegInfo {
    RegKind kind = RegKind::Varying;
    float value = 0.f;
    std::uint32_t offset = 0;
};

// One instruction on virtual registers, with -1 for an unused place. Tex fills all four
// destinations and uses sampler as its slot; the other operations write dst[0]. uniform marks work
// whose result is equal for all pixels, which finish() moves to uniformCode.
struct IrInst {
    Op op = Op::Mov;
    std::array<int, 4> dst{-1, -1, -1, -1};
    std::array<int, 3> src{-1, -1, -1};
    int sampler = 0;
    bool uniform = false;
};

// Collects straight-line code in which each virtual register is written once. emit() and tex()
// append instructions whose operands already exist, so the order of code_ is a valid order of
// execution, and finish() turns it into a program. Since nothing is overwritten and there are no
// jumps, a value computed once can be reused at any later point, which is what the lookup tables
// rely on.
class Builder {
public:
    Builder() {
        for (int i = 0; i < 4; ++i) {
            inputs_[i] = int(regs_.size());
            regs_.push_back({RegKind::Input, 0.f, std::uint32_t(i)});
        }
    }

    Loc loc; // where errors of emitted code are reported
    // Set for annotations and initial values. Any per-pixel operation or texture read is then an
    // error, and Compiler::global() refuses parameters.
    bool constantsOnly = false;

    int input(int i) const { return inputs_[i]; }

    int constant(float v) {
        // The key is the bit pattern and not the float, so 0.0 and -0.0 get registers of their own
        // and a NaN finds itself again, which a comparison of floats would not do.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        auto it = consts_.find(bits);
        if (it != consts_.end())
            return it->second;
        int r = newReg({RegKind::Const, v, 0});
        consts_[bits] = r;
        return r;
    }

    // Every read of one offset yields the same register, so two expressions on the same parameter
    // have equal keys in cse_ and share their code.
    int param(std::uint32_t offset) {
        auto it = params_.find(offset);
        if (it != params_.end())
            return it->second;
        int r = newReg({RegKind::Param, 0.f, offset});
        params_[offset] = r;
        return r;
    }

    // Tells whether r is known at compile time. v may be null when the number itself is not
    // needed, and a negative r (an absent operand) gives false.
    bool constValue(int r, float* v) const {
        if (r < 0 || regs_[std::size_t(r)].kind != RegKind::Const)
            return false;
        if (v)
            *v = regs_[std::size_t(r)].value;
        return true;
    }
    bool isUniform(int r) const {
        RegKind k = regs_[std::size_t(r)].kind;
        return k == RegKind::Const || k == RegKind::Param || k == RegKind::Uniform;
    }

    // Returns the register that holds the result, which need not be a new one: constants are
    // folded, identities hand back an operand, and an operation seen before returns its earlier
    // result. Callers must therefore treat the register as shared. Loop conditions, array indices
    // and the "has returned" flag depend on this folding to become constants.
    int emit(Op op, int a, int b = -1, int c = -1) {
        const int n = operandCount(op);
        std::array<int, 3> src{a, n >= 2 ? b : -1, n >= 3 ? c : -1};
        // Fold constants with the VM's own arithmetic.
        bool allConst = true;
        float vals[4] = {0, 0, 0, 0};
        for (int i = 0; i < n; ++i)
            allConst = allConst && constValue(src[std::size_t(i)], &vals[i]);
        if (allConst) {
            float* ptrs[4] = {&vals[0], &vals[1], &vals[2], &vals[3]};
            Instruction in;
            in.op = op;
            in.a = 0;
            in.b = 1;
            in.c = 2;
            in.dst = 3;
            // Runs the operation for a single lane, with vals[0] to vals[2] as operands and
            // vals[3] as the destination, so a folded result cannot differ from the one computed
            // at run time.
            executeInstruction(in, 1, ptrs, nullptr);
            return constant(vals[3]);
        }
        float k = 0;
        switch (op) {
        case Op::Mov:
            return a;
        case Op::Add:
            if (constValue(b, &k) && k == 0.f)
                return a;
            if (constValue(a, &k) && k == 0.f)
                return b;
            break;
        case Op::Sub:
            if (constValue(b, &k) && k == 0.f)
                return a;
            break;
        case Op::Mul:
            if (constValue(b, &k) && k == 1.f)
                return a;
            if (constValue(a, &k) && k == 1.f)
                return b;
            break;
        case Op::Div:
            if (constValue(b, &k) && k == 1.f)
                return a;
            break;
        case Op::Select:
            // A constant condition picks its side here, and equal sides need no choice. merge()
            // emits a Select for every number of every variable, and those that a branch left
            // alone arrive with b == c and cost nothing.
            if (constValue(a, &k))
                return k != 0.f ? b : c;
            if (b == c)
                return b;
            break;
        // And/Or are only emitted on truth values (0 or 1), so these identities hold.
        case Op::And:
            if (constValue(a, &k))
                return k != 0.f ? b : constant(0.f);
            if (constValue(b, &k))
                return k != 0.f ? a : constant(0.f);
            if (a == b)
                return a;
            break;
        case Op::Or:
            if (constValue(a, &k))
                return k != 0.f ? constant(1.f) : b;
            if (constValue(b, &k))
                return k != 0.f ? constant(1.f) : a;
            if (a == b)
                return a;
            break;
        default:
            break;
        }
        if (op == Op::Add || op == Op::Mul || op == Op::Min || op == Op::Max || op == Op::Eq ||
            op == Op::Ne || op == Op::And || op == Op::Or) {
            // These operations do not depend on the order of their first two operands, so sorting
            // them gives x * y and y * x the same key. Sub, Div, the ordered comparisons and
            // Select must keep their order.
            if (src[0] > src[1])
                std::swap(src[0], src[1]);
        }
        auto key = std::make_tuple(int(op), src[0], src[1], src[2]);
        auto it = cse_.find(key);
        if (it != cse_.end())
            return it->second;
        // One per-pixel operand makes the result per-pixel. An expression built from parameters
        // and constants stays uniform through all its steps, and finish() places it outside the
        // per-pixel code.
        bool uniform = true;
        for (int i = 0; i < n; ++i)
            uniform = uniform && isUniform(src[std::size_t(i)]);
        if (constantsOnly && !uniform)
            fail(loc, "a constant is required here");
        IrInst ir;
        ir.op = op;
        ir.src = src;
        ir.uniform = uniform;
        ir.dst[0] = newReg({uniform ? RegKind::Uniform : RegKind::Varying, 0.f, 0});
        push(ir);
        cse_[key] = ir.dst[0];
        return ir.dst[0];
    }

    // Appends one texture read with four results, or returns the registers of an earlier read with
    // the same slot and coordinates. The results count as per-pixel even when u and v are uniform.
    // A shader that writes tex2D(s, uv).r and later tex2D(s, uv).g thus samples once.
    std::array<int, 4> tex(int slot, int u, int v) {
        if (constantsOnly)
            fail(loc, "a constant is required here");
        auto key = std::make_tuple(slot, u, v);
        auto it = texCse_.find(key);
        if (it != texCse_.end())
            return it->second;
        IrInst ir;
        ir.op = Op::Tex;
        ir.src = {u, v, -1};
        ir.sampler = slot;
        for (int i = 0; i < 4; ++i)
            ir.dst[std::size_t(i)] = newReg({RegKind::Varying, 0.f, 0});
        push(ir);
        std::array<int, 4> out{ir.dst[0], ir.dst[1], ir.dst[2], ir.dst[3]};
        texCse_[key] = out;
        return out;
    }

    /// A per-pixel product read only by one sum (x * y + z, the shape of every weighted tap) becomes
    /// one Mad: one pass over the lanes instead of two. Mad rounds the product and the sum as the
    /// two instructions did, and a sum does not depend on its operands' order, so every result
    /// stays the same bit for bit.
    void fuseMultiplyAdds(std::vector<char>& keep, const std::array<int, 4>& output) {
        const std::size_t nr = regs_.size();
        std::vector<int> uses(nr, 0), def(nr, -1);
        // An output counts as a reader, so a product that is itself an output and also feeds a sum
        // has two uses and stays a separate instruction.
        for (int r : output)
            ++uses[std::size_t(r)];
        for (std::size_t i = 0; i < code_.size(); ++i) {
            if (!keep[i])
                continue;
            for (int s : code_[i].src)
                if (s >= 0)
                    ++uses[std::size_t(s)];
            // Uniform products are left out, because they run in uniformCode and are already
            // computed once for all pixels.
            if (code_[i].op == Op::Mul && !code_[i].uniform)
                def[std::size_t(code_[i].dst[0])] = int(i);
        }
        for (std::size_t i = 0; i < code_.size(); ++i) {
            IrInst& in = code_[i];
            // A sum of a product with itself reads that product twice, so it can't be folded into
            // one Mad.
            if (!keep[i] || in.op != Op::Add || in.uniform || in.src[0] == in.src[1])
                continue;
            for (int k = 0; k < 2; ++k) {
                const int m = in.src[std::size_t(k)];
                const int d = def[std::size_t(m)];
                // Another reader still needs the product in a register of its own, so fusing would
                // compute it twice.
                if (d < 0 || uses[std::size_t(m)] != 1)
                    continue;
                const IrInst& mul = code_[std::size_t(d)];
                const int other = in.src[std::size_t(1 - k)];
                // For a * b + c * d the product in src[0] is fused and the other stays as the
                // addend. The factors are now read at the place of the sum, later than before, so
                // register lifetimes have to be worked out after this pass.
                in.op = Op::Mad;
                in.src = {mul.src[0], mul.src[1], other};
                keep[std::size_t(d)] = 0;
                break;
            }
        }
    }

    // Builds the program in a fixed order: mark what the outputs need, fuse products, number the
    // uniform registers, reserve the inputs, then walk the per-pixel code and give out
    // temporaries. Later steps use the keep and phys tables left by earlier ones. The output
    // registers may also be constants, parameters or inputs, as with a shader that returns a fixed
    // colour.
    std::shared_ptr<PixelProgram> finish(const std::array<int, 4>& output) {
        const std::size_t nr = regs_.size();
        // Dead code: keep what the outputs need.
        std::vector<char> live(nr, 0);
        for (int r : output)
            live[std::size_t(r)] = 1;
        std::vector<char> keep(code_.size(), 0);
        // Operands are created before the instructions that read them, so one walk from the end
        // sees each reader before the instruction it depends on, and a single pass is enough.
        for (std::size_t i = code_.size(); i-- > 0;) {
            const IrInst& in = code_[i];
            bool used = false;
            for (int d : in.dst)
                used = used || (d >= 0 && live[std::size_t(d)]);
            if (!used)
                continue;
            keep[i] = 1;
            for (int s : in.src)
                if (s >= 0)
                    live[std::size_t(s)] = 1;
        }
        fuseMultiplyAdds(keep, output);
        // Uniform registers first.
        auto prog = std::make_shared<PixelProgram>();
        std::vector<int> phys(nr, -1);
        int next = 0;
        for (std::size_t r = 0; r < nr; ++r) {
            if (!live[r])
                continue;
            const RegInfo& ri = regs_[r];
            // These registers are given a number for the whole program and never go to the free
            // list, since their values are set before the per-pixel code and have to last through
            // it. constants and parameterLoads record which of them are to be filled and from
            // where.
            if (ri.kind == RegKind::Const || ri.kind == RegKind::Param || ri.kind == RegKind::Uniform) {
                phys[r] = next++;
                if (ri.kind == RegKind::Const)
                    prog->constants.push_back({std::uint16_t(phys[r]), ri.value});
                else if (ri.kind == RegKind::Param)
                    prog->parameterLoads.push_back({std::uint16_t(phys[r]), ri.offset});
            }
        }
        prog->uniformRegisterCount = next;
        prog->inputBase = next;
        // All four inputs get consecutive registers from inputBase, even when the shader reads
        // none of them, so input i is found at inputBase + i.
        for (int i = 0; i < 4; ++i)
            phys[std::size_t(inputs_[i])] = next + i;
        next += 4;
        // Temporaries: straight-line code, so a register is free after its last reader.
        std::vector<int> lastUse(nr, -1);
        for (std::size_t i = 0; i < code_.size(); ++i)
            if (keep[i] && !code_[i].uniform)
                for (int s : code_[i].src)
                    if (s >= 0)
                        lastUse[std::size_t(s)] = int(i);
        for (int r : output)
            lastUse[std::size_t(r)] = int(code_.size());
        std::vector<int> freeList;
        auto allocate = [&]() {
            if (!freeList.empty()) {
                int p = freeList.back();
                freeList.pop_back();
                return p;
            }
            return next++;
        };
        auto toInstr = [&](const IrInst& in) {
            Instruction out;
            out.op = in.op;
            out.sampler = std::uint8_t(in.sampler);
            // Unused places (-1) are written as register 0.
            auto m = [&](int r) { return std::uint16_t(r >= 0 ? phys[std::size_t(r)] : 0); };
            out.a = m(in.src[0]);
            out.b = m(in.src[1]);
            out.c = m(in.src[2]);
            out.dst = m(in.dst[0]);
            out.dst1 = m(in.dst[1]);
            out.dst2 = m(in.dst[2]);
            out.dst3 = m(in.dst[3]);
            return out;
        };
        for (std::size_t i = 0; i < code_.size(); ++i) {
            if (!keep[i])
                continue;
            const IrInst& in = code_[i];
            if (in.uniform) {
                prog->uniformCode.push_back(toInstr(in));
                continue;
            }
            // Destinations are taken before the operands are released, so an instruction never
            // writes over a register it still reads. This matters most for Tex, which fills four
            // registers from two coordinates.
            for (int d : in.dst)
                if (d >= 0)
                    phys[std::size_t(d)] = allocate();
            // next also counts the uniform registers and the inputs, so the bound is on the sum of
            // all three groups and not on temporaries alone.
            if (next > kMaxRegisters)
                fail(loc, "shader too large: too many registers");
            prog->code.push_back(toInstr(in));
            for (std::size_t k = 0; k < in.src.size(); ++k) {
                int s = in.src[k];
                if (s < 0 || regs_[std::size_t(s)].kind != RegKind::Varying ||
                    lastUse[std::size_t(s)] != int(i))
                    continue;
                // In x * x the same register is the last use twice. Freeing it twice would hand
                // one physical register to two live values.
                bool seen = false;
                for (std::size_t j = 0; j < k; ++j)
                    seen = seen || in.src[j] == s;
                if (!seen)
                    freeList.push_back(phys[std::size_t(s)]);
            }
            // A kept Tex may have channels that nobody reads. They still need a register to write
            // to, which is free again right after. A shader that uses just the red channel gives
            // back the other three here.
            for (int d : in.dst)
                if (d >= 0 && lastUse[std::size_t(d)] < 0)
                    freeList.push_back(phys[std::size_t(d)]);
        }
        prog->registerCount = next;
        for (int i = 0; i < 4; ++i)
            prog->output[std::size_t(i)] = std::uint16_t(phys[std::size_t(output[std::size_t(i)])]);
        return prog;
    }

    // Slots are numbered by first use within the program, and entry() lists the samplers in this
    // same order. Reading one sampler again returns its old slot, so the limit counts different
    // samplers and not texture reads.
    int samplerSlot(int parameter) {
        for (std::size_t i = 0; i < samplerParams_.size(); ++i)
            if (samplerParams_[i] == parameter)
                return int(i);
        if (int(samplerParams_.size()) >= kMaxSamplers)
            fail(loc, "too many samplers in one shader");
        samplerParams_.push_back(parameter);
        return int(samplerParams_.size()) - 1;
    }
    const std::vector<int>& samplerParams() const { return samplerParams_; }

private:
    int newReg(RegInfo info) {
        regs_.push_back(info);
        return int(regs_.size()) - 1;
    }
    void push(const IrInst& ir) {
        // Counted as code is emitted, so code that finish() would later drop counts too.
        if (code_.size() >= kMaxInstructions)
            fail(loc, "shader too large");
        code_.push_back(ir);
    }

    std::vector<RegInfo> regs_;
    std::vector<IrInst> code_;
    std::array<int, 4> inputs_{};
    std::unordered_map<std::uint32_t, int> consts_;
    std::map<std::uint32_t, int> params_;
    std::map<std::tuple<int, int, int, int>, int> cse_;
    std::map<std::tuple<int, int, int>, std::array<int, 4>> texCse_;
    std::vector<int> samplerParams_;
};

// ---- 3. Values, conversions and operators ----------------------------------------------------

struct Value {
    // A compile-time value: one virtual register per number. Matrices are stored row by row,
    // struct members and array elements one after another. An assignment replaces register numbers
    // in a variable and emits no copy, so other Values that hold the old registers keep the old
    // contents. A sampler has no registers at all, only the index in sampler.
    Type type;
    std::vector<int> regs;
    int sampler = -1; // sampler values: the global parameter index
};

struct Var {
    std::string name;
    Value value;
    bool isConst = false;
};

// A function's variables. vars[0] is the return value, vars[1] the flag "has returned" (per
// pixel, so a return under a per-pixel condition masks the statements after it).
struct Env {
    // Copying an Env takes a snapshot of all variables. Branches are compiled on such copies and
    // joined by merge(), so a variable keeps its index for as long as it is in scope.
    std::vector<Var> vars;
    const FunctionDecl* function = nullptr;
};

// A place that can be assigned: a variable and the positions of the affected numbers within its
// regs. For a float4 v, v.zx has comps {2, 0}. The variable is named by index and not by pointer,
// so the reference survives growth of env.vars.
struct LRef {
    int var = -1;
    std::vector<int> comps;
    Type type;
};

struct GlobalInfo {
    const VarDecl* decl = nullptr;
    int parameter = -1; // index into the module's parameters; -1 for static globals
};

// Turns the syntax tree into Builder code by running through it once, with Values in place of
// numbers. expr() yields a Value, statement() changes the Env, and calls are compiled in place
// with an Env of their own. One Compiler serves one program or one constant expression: the work
// count, the call stack and the cache of static globals belong to it.
class Compiler {
public:
    Compiler(const Module& m, EffectModule& out, Builder& b, const std::map<std::string, GlobalInfo>& globals)
        : m_(m), out_(out), b_(b), globals_(globals) {}

    // -- values
    Value zeros(const Type& t) {
        // Variables without an initialiser, out parameters and return values begin here, so each
        // has a register for every number before anything is assigned. merge() needs this, because
        // it reads the same positions from both sides.
        Value v;
        v.type = t;
        v.regs.assign(std::size_t(checkedCount(t, m_, b_.loc)), b_.constant(0.f));
        return v;
    }
    Value scalar(Base base, int reg) {
        Value v;
        v.type.base = base;
        v.regs = {reg};
        return v;
    }

    void requireNumeric(const Value& v, Loc loc) {
        if (!v.type.numeric())
            fail(loc, "a number is required here, not " + typeName(v.type, &m_));
    }

    // Converts the components of v to a base type (int truncates, bool tests for non-zero).
    std::vector<int> toBase(const std::vector<int>& regs, Base from, Base to) {
        // Bools are held as 0 or 1 and ints as whole floats, so widening bool to int or to float
        // needs no instruction; only the type label changes. Narrowing does: 2.7 to int goes
        // through Trunc, and a number to bool becomes a comparison with 0.
        if (from == to || to == Base::Float || (to == Base::Int && from == Base::Bool))
            return regs;
        std::vector<int> out;
        out.reserve(regs.size());
        for (int r : regs)
            out.push_back(to == Base::Int ? b_.emit(Op::Trunc, r) : b_.emit(Op::Ne, r, b_.constant(0.f)));
        return out;
    }

    // Applies the rules for assignment, arguments and casts. Structs must be of the same type and
    // arrays must have equal counts. Otherwise equal counts are taken over as they are, a single
    // number is spread, and a longer value is cut. A shorter value is never padded, so float2 to
    // float4 fails. Cutting a vector down to a matrix is allowed in a cast and refused otherwise.
    Value convert(const Value& v, const Type& t, Loc loc, bool isCast = false) {
        if (t.base == Base::Struct || v.type.base == Base::Struct) {
            if (t.base == v.type.base && t.structId == v.type.structId && t.elements == v.type.elements)
                return v;
            fail(loc, "cannot convert " + typeName(v.type, &m_) + " to " + typeName(t, &m_));
        }
        if (t.base == Base::Sampler) {
            if (v.type.base == Base::Sampler)
                return v;
            fail(loc, "a sampler is required here");
        }
        if (!t.numeric() || !v.type.numeric())
            fail(loc, "cannot convert " + typeName(v.type, &m_) + " to " + typeName(t, &m_));
        const std::size_t n = std::size_t(checkedCount(t, m_, loc));
        const std::size_t have = v.regs.size();
        Value out;
        out.type = t;
        if (t.isArray() || v.type.isArray()) {
            if (have != n || t.isArray() != v.type.isArray())
                fail(loc, "cannot convert " + typeName(v.type, &m_) + " to " + typeName(t, &m_));
            out.regs = v.regs;
        } else if (have == n) {
            out.regs = v.regs;
        } else if (have == 1) {
            out.regs.assign(n, v.regs[0]);
        } else if (have > n && (isCast || !t.isMatrix() || v.type.isMatrix())) {
            if (t.isMatrix() && v.type.isMatrix()) {
                // Keeps the upper left corner: float4x4 to float3x3 takes the registers 0, 1, 2,
                // 4, 5, 6, 8, 9 and 10. A target that is wider or taller than the source fails
                // even when it has fewer numbers in all, as with float4x2 to float2x3.
                for (int r = 0; r < t.rows; ++r)
                    for (int c = 0; c < t.cols; ++c) {
                        if (r >= v.type.rows || c >= v.type.cols)
                            fail(loc, "cannot convert " + typeName(v.type, &m_) + " to " + typeName(t, &m_));
                        out.regs.push_back(v.regs[std::size_t(r * v.type.cols + c)]);
                    }
            } else {
                out.regs.assign(v.regs.begin(), v.regs.begin() + std::ptrdiff_t(n));
            }
        } else {
            fail(loc, "cannot convert " + typeName(v.type, &m_) + " to " + typeName(t, &m_));
        }
        out.regs = toBase(out.regs, v.type.base, t.base);
        return out;
    }

    // Brings two operands to one shape: scalars are spread, longer vectors are cut.
    void unify(Value& a, Value& b, Loc loc) {
        // On return both operands have the same count of registers. A float4 with a float2 becomes
        // two float2, and a scalar takes the shape of the other side. Matrices of different sizes
        // fail. Base types are left alone, so the caller chooses the type of the result.
        requireNumeric(a, loc);
        requireNumeric(b, loc);
        if (a.type.isArray() || b.type.isArray())
            fail(loc, "operators do not apply to arrays");
        std::size_t na = a.regs.size(), nb = b.regs.size();
        // Equal counts pass even if the shapes differ, as with float2x2 and float4. Callers take
        // the type of a, so the left operand decides the shape of the result.
        if (na == nb)
            return;
        if (na == 1) {
            a.regs.assign(nb, a.regs[0]);
            a.type.rows = b.type.rows;
            a.type.cols = b.type.cols;
        } else if (nb == 1) {
            b.regs.assign(na, b.regs[0]);
            b.type.rows = a.type.rows;
            b.type.cols = a.type.cols;
        } else if (!a.type.isMatrix() && !b.type.isMatrix()) {
            std::size_t n = std::min(na, nb);
            a.regs.resize(n);
            b.regs.resize(n);
            a.type.cols = b.type.cols = int(n);
        } else {
            fail(loc, "type mismatch between " + typeName(a.type, &m_) + " and " + typeName(b.type, &m_));
        }
    }

    Value arithmetic(const std::string& op, Value a, Value b, Loc loc) {
        unify(a, b, loc);
        Base base = rankOf(a.type.base) >= rankOf(b.type.base) ? a.type.base : b.type.base;
        // Sums of bools are counts, so true + true is the int 2.
        if (base == Base::Bool)
            base = Base::Int;
        Value out;
        out.type = a.type;
        out.type.base = base;
        for (std::size_t i = 0; i < a.regs.size(); ++i) {
            int x = a.regs[i], y = b.regs[i], r = -1;
            if (op == "+")
                r = b_.emit(Op::Add, x, y);
            else if (op == "-")
                r = b_.emit(Op::Sub, x, y);
            else if (op == "*")
                r = b_.emit(Op::Mul, x, y);
            else if (op == "/") {
                // The VM divides floats, so an int quotient is cut afterwards: 7 / 2 gives 3.5 and
                // then 3. The remainder of two whole numbers is whole already and needs no such
                // step.
                r = b_.emit(Op::Div, x, y);
                if (base == Base::Int)
                    r = b_.emit(Op::Trunc, r);
            } else if (op == "%")
                r = b_.emit(Op::Fmod, x, y);
            else
                fail(loc, "unknown operator '" + op + "'");
            out.regs.push_back(r);
        }
        return out;
    }

    // Comparisons work per component and give bools. && and || get operands that expr() has
    // already compiled, so both sides are evaluated for every pixel and nothing is skipped.
    Value binary(const std::string& op, Value a, Value b, Loc loc) {
        if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%")
            return arithmetic(op, std::move(a), std::move(b), loc);
        unify(a, b, loc);
        Value out;
        out.type = a.type;
        out.type.base = Base::Bool;
        Op o = Op::Eq;
        bool logical = false;
        if (op == "<")
            o = Op::Lt;
        else if (op == "<=")
            o = Op::Le;
        else if (op == ">")
            o = Op::Gt;
        else if (op == ">=")
            o = Op::Ge;
        else if (op == "==")
            o = Op::Eq;
        else if (op == "!=")
            o = Op::Ne;
        else if (op == "&&") {
            o = Op::And;
            logical = true;
        } else if (op == "||") {
            o = Op::Or;
            logical = true;
        } else
            fail(loc, "unknown operator '" + op + "'");
        if (logical) {
            // And and Or need 0 or 1. Without this step 2 && 1 would reach the Builder with an
            // operand that its identities do not hold for.
            a.regs = toBase(a.regs, a.type.base, Base::Bool);
            b.regs = toBase(b.regs, b.type.base, Base::Bool);
        }
        for (std::size_t i = 0; i < a.regs.size(); ++i)
            out.regs.push_back(b_.emit(o, a.regs[i], b.regs[i]));
        return out;
    }

    // Reduces a condition to one register holding 0 or 1. A vector is refused, because a branch
    // can't be taken for some components and not for others.
    int truth(const Value& v, Loc loc, const char* what) {
        requireNumeric(v, loc);
        if (v.regs.size() != 1)
            fail(loc, std::string(what) + " must be a scalar, not " + typeName(v.type, &m_));
        return v.type.base == Base::Bool ? v.regs[0] : b_.emit(Op::Ne, v.regs[0], b_.constant(0.f));
    }

    int constantInt(const Expr& e, Env& env, const char* what) {
        Value v = expr(e, env);
        float f = 0;
        if (!v.type.numeric() || v.regs.size() != 1 || !b_.constValue(v.regs[0], &f))
            fail(e.loc, std::string(what) + " must be a compile-time constant");
        // Written so that a NaN fails too, and done before the cast, since converting a float
        // outside the range of int is undefined in C++. A fraction that passes is cut, so 2.9
        // becomes 2.
        if (!(f > -1e9f && f < 1e9f))
            fail(e.loc, std::string(what) + " is out of range");
        return int(f);
    }

    // Component range [first, first + count) of a struct member or array element within a value.
    struct Sub {
        int first = 0;
        int count = 0;
        Type type;
    };
    Sub memberOf(const Type& t, const std::string& name, Loc loc) {
        // Offsets are the running sum of the member sizes, in the order that input() and entry()
        // use as well. In struct { float2 uv; float4 c; } the member c is the range first 2, count
        // 4.
        const StructDef& def = m_.structs[std::size_t(t.structId)];
        int off = 0;
        for (const auto& mem : def.members) {
            int n = componentCount(mem.type, m_);
            if (mem.name == name)
                return {off, n, mem.type};
            off += n;
        }
        fail(loc, "'" + def.name + "' has no member '" + name + "'");
    }
    // Translates component letters to positions. A scalar counts as a vector of one, so f.xxx
    // spreads a float. Reads may repeat a letter, but a write may not, because two values would go
    // to one place.
    std::vector<int> swizzle(const Type& t, const std::string& s, Loc loc, bool write) {
        if (!t.numeric() || t.isArray() || t.isMatrix())
            fail(loc, "'." + s + "' needs a vector, not " + typeName(t, &m_));
        if (s.empty() || s.size() > 4)
            fail(loc, "invalid swizzle '." + s + "'");
        const char* sets[2] = {"xyzw", "rgba"};
        // The first letter selects the set for all the others, so .xy and .rg work and .xg does
        // not.
        int set = std::strchr(sets[0], s[0]) ? 0 : 1;
        std::vector<int> out;
        for (char c : s) {
            const char* p = std::strchr(sets[set], c);
            // strchr also finds the terminating zero of the set, so a zero character has to be
            // refused separately.
            if (!p || c == 0)
                fail(loc, "invalid swizzle '." + s + "'");
            int idx = int(p - sets[set]);
            if (idx >= t.cols)
                fail(loc, "swizzle '." + s + "' is out of range for " + typeName(t, &m_));
            if (write && std::find(out.begin(), out.end(), idx) != out.end())
                fail(loc, "write mask '." + s + "' repeats a component");
            out.push_back(idx);
        }
        return out;
    }
    // Takes off one level at a time: array first, then matrix row, then vector component. For a
    // float4x4[3], index 1 gives first 16, count 16; index 2 on that matrix gives first 8, count
    // 4. Bounds are checked here because callers use the range on the registers directly.
    Sub indexOf(const Type& t, int i, Loc loc) {
        if (t.isArray()) {
            if (i < 0 || i >= t.elements)
                fail(loc, "array index " + std::to_string(i) + " is out of bounds");
            Type e = t.element();
            int n = componentCount(e, m_);
            return {i * n, n, e};
        }
        if (t.isMatrix()) {
            if (i < 0 || i >= t.rows)
                fail(loc, "matrix row " + std::to_string(i) + " is out of bounds");
            Type row = t;
            row.rows = 1;
            return {i * t.cols, t.cols, row};
        }
        if (t.numeric() && t.cols > 1) {
            if (i < 0 || i >= t.cols)
                fail(loc, "vector index " + std::to_string(i) + " is out of bounds");
            Type s = t;
            s.cols = 1;
            return {i, 1, s};
        }
        fail(loc, typeName(t, &m_) + " cannot be indexed");
    }

    LRef lvalue(const Expr& e, Env& env) {
        switch (e.kind) {
        case ExprKind::Ident: {
            // The search runs from the newest variable back, so an inner declaration hides an
            // outer one. It stops at 2, because 0 and 1 are the return value and the flag.
            for (int i = int(env.vars.size()) - 1; i >= 2; --i) {
                if (env.vars[std::size_t(i)].name == e.name) {
                    if (env.vars[std::size_t(i)].isConst)
                        fail(e.loc, "cannot assign to constant '" + e.name + "'");
                    LRef r;
                    r.var = i;
                    r.type = env.vars[std::size_t(i)].value.type;
                    for (std::size_t k = 0; k < env.vars[std::size_t(i)].value.regs.size(); ++k)
                        r.comps.push_back(int(k));
                    return r;
                }
            }
            if (globals_.count(e.name))
                fail(e.loc, "cannot assign to global '" + e.name + "'");
            fail(e.loc, "undeclared identifier '" + e.name + "'");
        }
        case ExprKind::Member: {
            LRef base = lvalue(*e.kids[0], env);
            if (base.type.base == Base::Struct && !base.type.isArray()) {
                Sub s = memberOf(base.type, e.name, e.loc);
                LRef r{base.var, {}, s.type};
                // comps are positions in the whole variable, so nested access composes by picking
                // from the list of the base. With c at offset 2 of a struct, s.c has comps 2 to 5
                // and s.c.xy has 2 and 3.
                r.comps.assign(base.comps.begin() + s.first, base.comps.begin() + s.first + s.count);
                return r;
            }
            std::vector<int> idx = swizzle(base.type, e.name, e.loc, true);
            LRef r{base.var, {}, base.type};
            r.type.cols = int(idx.size());
            for (int i : idx)
                r.comps.push_back(base.comps[std::size_t(i)]);
            return r;
        }
        case ExprKind::Index: {
            LRef base = lvalue(*e.kids[0], env);
            Sub s = indexOf(base.type, constantInt(*e.kids[1], env, "an index"), e.loc);
            LRef r{base.var, {}, s.type};
            r.comps.assign(base.comps.begin() + s.first, base.comps.begin() + s.first + s.count);
            return r;
        }
        default:
            fail(e.loc, "expression cannot be assigned to");
        }
    }
    Value load(const LRef& r, const Env& env) {
        Value v;
        v.type = r.type;
        const Value& src = env.vars[std::size_t(r.var)].value;
        v.sampler = src.sampler;
        for (int c : r.comps)
            v.regs.push_back(src.regs[std::size_t(c)]);
        return v;
    }
    void store(const LRef& r, const Value& v, Env& env) {
        // v needs a register for each entry of comps, so callers convert it to ref.type first.
        // Positions outside comps keep their registers, which is how v.x = 1 leaves y, z and w
        // alone.
        Value& dst = env.vars[std::size_t(r.var)].value;
        for (std::size_t k = 0; k < r.comps.size(); ++k)
            dst.regs[std::size_t(r.comps[k])] = v.regs[k];
        if (r.type.base == Base::Sampler)
            dst.sampler = v.sampler;
    }

    // -- globals
    Value global(const std::string& name, Loc loc) {
        auto it = globals_.find(name);
        if (it == globals_.end())
            fail(loc, "undeclared identifier '" + name + "'");
        const GlobalInfo& g = it->second;
        const VarDecl& d = *g.decl;
        if (d.type.base == Base::Sampler) {
            Value v;
            v.type = d.type;
            // The value is just the index of the parameter; the sampling slot is chosen when tex2D
            // uses it.
            v.sampler = g.parameter;
            return v;
        }
        if (d.type.base == Base::Texture || d.type.base == Base::String)
            fail(loc, "'" + name + "' cannot be used in an expression");
        if (g.parameter >= 0) {
            if (b_.constantsOnly)
                fail(loc, "a constant is required here, '" + name + "' is a parameter");
            const EffectParameter& p = out_.parameters[std::size_t(g.parameter)];
            Value v;
            v.type = d.type;
            int n = componentCount(d.type, m_);
            for (int i = 0; i < n; ++i)
                v.regs.push_back(b_.param(std::uint32_t(p.constantOffset + i)));
            return v;
        }
        // Static globals are compiled on first use, so an unused one emits nothing. The result is
        // kept for this Compiler, and later uses get the same registers.
        auto cached = statics_.find(name);
        if (cached != statics_.end())
            return cached->second;
        // Catches cycles such as a = b with b = a, which would otherwise recurse without end.
        if (evaluating_.count(name))
            fail(loc, "'" + name + "' is used in its own initializer");
        evaluating_.insert(name);
        // An initialiser sees globals but no locals, so its value doesn't depend on the function
        // in which the name is first used.
        Env env = emptyEnv();
        Value v = d.init ? initialiser(*d.init, d.type, env) : zeros(d.type);
        evaluating_.erase(name);
        statics_[name] = v;
        return v;
    }

    Env emptyEnv() {
        Env env;
        // Name lookups begin at index 2, so these two entries must stay first and in this order.
        env.vars.push_back({"$ret", Value{}, false});
        env.vars.push_back({"$returned", scalar(Base::Bool, b_.constant(0.f)), false});
        return env;
    }

    void flatten(const Expr& e, Env& env, std::vector<int>& regs, Base target) {
        // Nesting carries no meaning here: {{1, 2}, {3, 4}} and {1, 2, 3, 4} give the same four
        // registers. Each leaf is converted to the target base by itself, and the limit is tested
        // as the list grows.
        if (e.kind == ExprKind::InitList) {
            for (const auto& k : e.kids)
                flatten(*k, env, regs, target);
            return;
        }
        Value v = expr(e, env);
        requireNumeric(v, e.loc);
        for (int r : toBase(v.regs, v.type.base, target))
            regs.push_back(r);
        if (regs.size() > std::size_t(kMaxComponents))
            fail(e.loc, "too many values");
    }

    Value initialiser(const Expr& e, const Type& t, Env& env) {
        // Without a list the usual conversions apply, so float3 v = 1 is spread to three
        // components. With a list the count must match exactly, and float3 v = {1} is an error.
        if (e.kind != ExprKind::InitList)
            return convert(expr(e, env), t, e.loc);
        if (!t.numeric())
            fail(e.loc, "an initialiser list needs a numeric type");
        Value v;
        v.type = t;
        flatten(e, env, v.regs, t.base);
        std::size_t n = std::size_t(checkedCount(t, m_, e.loc));
        if (v.regs.size() != n)
            fail(e.loc, typeName(t, &m_) + " needs " + std::to_string(n) + " values, the list has " +
                            std::to_string(v.regs.size()));
        return v;
    }

    // -- expressions
    void work(Loc loc) {
        // The Builder reports its own errors at loc, so it has to follow the expression or
        // statement being compiled.
        b_.loc = loc;
        charge(1, loc);
    }
    // Compile work is counted so that no input can keep the compiler busy for long; copying
    // large values counts in proportion to their size.
    void charge(long units, Loc loc) {
        // work_ only grows within one Compiler. An unrolled loop body and an inlined function are
        // charged each time they are compiled, not once per piece of source.
        work_ += units;
        if (work_ > kMaxWork)
            fail(loc, "shader too complex");
    }

    // Compiles an expression and returns its registers. Assignments and increments inside it
    // change env at once, so operands compiled later see the new values.
    Value expr(const Expr& e, Env& env) {
        work(e.loc);
        switch (e.kind) {
        case ExprKind::Number:
            // Int literals are stored as floats as well, and the type keeps the difference, which
            // decides for example whether 7 / 2 is cut.
            return scalar(e.isInt ? Base::Int : Base::Float, b_.constant(float(e.number)));
        case ExprKind::Bool:
            return scalar(Base::Bool, b_.constant(float(e.number)));
        case ExprKind::String:
            fail(e.loc, "strings are allowed only in annotations");
        case ExprKind::InitList:
            fail(e.loc, "an initialiser list is allowed only in a declaration");
        case ExprKind::Ident: {
            for (int i = int(env.vars.size()) - 1; i >= 2; --i) {
                if (env.vars[std::size_t(i)].name == e.name) {
                    // One unit for every 16 registers, so an ordinary vector is free and a large
                    // array costs in proportion each time it is named.
                    charge(long(env.vars[std::size_t(i)].value.regs.size() / 16), e.loc);
                    return env.vars[std::size_t(i)].value;
                }
            }
            Value g = global(e.name, e.loc);
            charge(long(g.regs.size() / 16), e.loc);
            return g;
        }
        case ExprKind::Unary: {
            Value v = expr(*e.kids[0], env);
            requireNumeric(v, e.loc);
            if (e.name == "+")
                return v;
            if (e.name == "-") {
                // Negating true has to give -1, which is not a bool.
                if (v.type.base == Base::Bool)
                    v.type.base = Base::Int;
                for (int& r : v.regs)
                    r = b_.emit(Op::Neg, r);
                return v;
            }
            for (int& r : v.regs)
                r = b_.emit(Op::Not, r);
            v.type.base = Base::Bool;
            return v;
        }
        case ExprKind::Binary: {
            Value a = expr(*e.kids[0], env);
            Value b = expr(*e.kids[1], env);
            return binary(e.name, std::move(a), std::move(b), e.loc);
        }
        case ExprKind::Assign: {
            LRef ref = lvalue(*e.kids[0], env);
            Value rhs = expr(*e.kids[1], env);
            // For += and its kind the first letter is the operator. The old value is loaded after
            // the right side is compiled, so it includes any change the right side made to the
            // same variable.
            if (e.name != "=")
                rhs = arithmetic(e.name.substr(0, 1), load(ref, env), std::move(rhs), e.loc);
            Value v = convert(rhs, ref.type, e.loc);
            store(ref, v, env);
            // The result is the stored value after conversion: in x = i = 2.7 with an int i, x
            // gets 2.
            return v;
        }
        case ExprKind::PreIncrement:
        case ExprKind::PostIncrement: {
            LRef ref = lvalue(*e.kids[0], env);
            Value old = load(ref, env);
            requireNumeric(old, e.loc);
            Value v = convert(
                arithmetic(e.name == "++" ? "+" : "-", old, scalar(Base::Int, b_.constant(1.f)), e.loc),
                ref.type, e.loc);
            store(ref, v, env);
            // old still holds the registers from before store(), so the postfix form needs no copy
            // instruction.
            return e.kind == ExprKind::PreIncrement ? v : old;
        }
        case ExprKind::Ternary: {
            Value c = expr(*e.kids[0], env);
            requireNumeric(c, e.loc);
            float k = 0;
            if (c.regs.size() == 1 && b_.constValue(c.regs[0], &k))
                return expr(*e.kids[k != 0.f ? 1 : 2], env);
            Value a = expr(*e.kids[1], env);
            Value b = expr(*e.kids[2], env);
            unify(a, b, e.loc);
            Base base = rankOf(a.type.base) >= rankOf(b.type.base) ? a.type.base : b.type.base;
            std::vector<int> ar = toBase(a.regs, a.type.base, base), br = toBase(b.regs, b.type.base, base);
            if (c.regs.size() != 1 && c.regs.size() != ar.size())
                fail(e.loc, "the condition does not match the shape of the values");
            Value out;
            out.type = a.type;
            out.type.base = base;
            for (std::size_t i = 0; i < ar.size(); ++i) {
                // A scalar condition serves all components; a vector condition decides for each
                // one separately.
                int ci = c.regs[c.regs.size() == 1 ? 0 : i];
                out.regs.push_back(b_.emit(Op::Select, ci, ar[i], br[i]));
            }
            return out;
        }
        case ExprKind::Construct: {
            const Type& t = e.type;
            if (!t.numeric())
                fail(e.loc, typeName(t, &m_) + " has no constructor");
            Value v;
            v.type = t;
            for (const auto& k : e.kids)
                flatten(*k, env, v.regs, t.base);
            std::size_t n = std::size_t(componentCount(t, m_));
            // float3(0.5) spreads its single number. Any other count must fit exactly, so
            // float4(v.xyz, 1) works with 3 + 1 numbers and float4(v.xy, 1) fails.
            if (v.regs.size() == 1 && n > 1)
                v.regs.assign(n, v.regs[0]);
            if (v.regs.size() != n)
                fail(e.loc, typeName(t, &m_) + " needs " + std::to_string(n) + " values, got " +
                                std::to_string(v.regs.size()));
            return v;
        }
        case ExprKind::Cast:
            return convert(expr(*e.kids[0], env), e.type, e.loc, true);
        case ExprKind::Member: {
            Value base = expr(*e.kids[0], env);
            if (base.type.base == Base::Struct && !base.type.isArray()) {
                Sub s = memberOf(base.type, e.name, e.loc);
                Value v;
                v.type = s.type;
                v.regs.assign(base.regs.begin() + s.first, base.regs.begin() + s.first + s.count);
                return v;
            }
            std::vector<int> idx = swizzle(base.type, e.name, e.loc, false);
            Value v;
            v.type = base.type;
            v.type.cols = int(idx.size());
            for (int i : idx)
                v.regs.push_back(base.regs[std::size_t(i)]);
            return v;
        }
        case ExprKind::Index: {
            Value base = expr(*e.kids[0], env);
            Sub s = indexOf(base.type, constantInt(*e.kids[1], env, "an index"), e.loc);
            Value v;
            v.type = s.type;
            v.regs.assign(base.regs.begin() + s.first, base.regs.begin() + s.first + s.count);
            return v;
        }
        case ExprKind::Call:
            return call(e, env);
        }
        fail(e.loc, "unsupported expression");
    }

    // ---- 4. Statements -------------------------------------------------------------------------

    bool terminated(const Env& env) {
        // True when the flag is a constant, meaning that all pixels have returned. For if (c)
        // return a; else return b; merge() builds Select(c, 1, 1), which the Builder reduces to 1,
        // so such a pair of branches counts as a complete return.
        float k = 0;
        return b_.constValue(env.vars[1].value.regs[0], &k) && k != 0.f;
    }

    // Where cond is true the result takes a's variables, elsewhere b's.
    void merge(Env& out, int cond, const Env& a, const Env& b, std::size_t count, Loc loc) {
        // count leaves out variables that were declared inside the branches. The return value and
        // the flag are entries 0 and 1, so they are merged like any others. out may be the same
        // object as a, since each number is read before it is replaced.
        for (std::size_t i = 0; i < count; ++i) {
            const Value& va = a.vars[i].value;
            const Value& vb = b.vars[i].value;
            // The sampler of a texture read is fixed when the program is built, so no Select could
            // choose between two of them.
            if (va.sampler != vb.sampler)
                fail(loc, "a sampler cannot depend on a per-pixel condition");
            Value& vo = out.vars[i].value;
            charge(long(vo.regs.size() / 16), loc);
            for (std::size_t k = 0; k < vo.regs.size(); ++k)
                vo.regs[k] = b_.emit(Op::Select, cond, va.regs[k], vb.regs[k]);
        }
    }

    void block(const std::vector<StmtPtr>& stmts, Env& env) {
        std::size_t scope = env.vars.size();
        for (const auto& s : stmts) {
            // Statements after a complete return are not compiled, so errors in them are not
            // reported.
            if (terminated(env))
                break;
            guarded(*s, env);
        }
        env.vars.resize(scope);
    }

    // Compiles a statement so that it has no effect on pixels that have already returned.
    void guarded(const Stmt& s, Env& env) {
        int returned = env.vars[1].value.regs[0];
        float k = 0;
        // The flag is constant as long as no return stood under a per-pixel condition, and the
        // statement then needs no masking.
        if (b_.constValue(returned, &k)) {
            if (k == 0.f)
                statement(s, env);
            return;
        }
        // Some pixels may have returned, so the statement runs on a copy and merge() lets those
        // pixels keep their old variables. In if (c) return a; return b; the flag is Select(c, 1,
        // 0) before the second return. After it, the Or with a constant 1 is 1, and block() sees
        // that the function is finished.
        Env inner = env;
        statement(s, inner);
        std::size_t count = env.vars.size();
        int returnedAfter = b_.emit(Op::Or, returned, inner.vars[1].value.regs[0]);
        merge(env, returned, env, inner, count, s.loc);
        // Overwrites the flag that merge() has just selected. The Or has the same meaning, but it
        // folds to a constant 1 when the statement returns for certain, which terminated() depends
        // on.
        env.vars[1].value.regs[0] = returnedAfter;
        // Variables declared by the statement itself are new, so there is no old value to keep.
        // They are carried over for the statements that follow in the same block.
        for (std::size_t i = count; i < inner.vars.size(); ++i)
            env.vars.push_back(inner.vars[i]);
    }

    void scoped(const Stmt& s, Env& env) {
        // Used for branches and loop bodies, so that a declaration standing there without braces
        // does not stay visible afterwards.
        std::size_t scope = env.vars.size();
        guarded(s, env);
        env.vars.resize(scope);
    }

    void declare(const VarDecl& d, Env& env) {
        Value v = d.init ? initialiser(*d.init, d.type, env) : zeros(d.type);
        if (d.type.base == Base::Struct && d.init && v.type.structId != d.type.structId)
            fail(d.loc, "cannot initialise " + typeName(d.type, &m_) + " from " + typeName(v.type, &m_));
        // The sum over all variables is bounded because branches and masked statements copy the
        // whole Env, and the cost of each copy follows that sum.
        std::size_t total = v.regs.size();
        for (const auto& var : env.vars)
            total += var.value.regs.size();
        if (total > std::size_t(kMaxComponents))
            fail(d.loc, "too many local values in one function");
        // Added after the initialiser is compiled, so in float x = x; the right side means an
        // outer x.
        env.vars.push_back({d.name, v, d.isConst});
    }

    void statement(const Stmt& s, Env& env) {
        work(s.loc);
        switch (s.kind) {
        case StmtKind::Empty:
            return;
        case StmtKind::Block:
            block(s.kids, env);
            return;
        case StmtKind::Decl:
            for (const auto& d : s.decls)
                declare(d, env);
            return;
        case StmtKind::Expr:
            expr(*s.expr, env);
            return;
        case StmtKind::Return: {
            // A return does not jump. It stores the converted value and sets the flag in the
            // current Env, and block(), guarded() and merge() keep later statements from changing
            // the pixels concerned.
            const Type& rt = env.function ? env.function->result : Type{};
            if (rt.base == Base::Void) {
                if (s.expr)
                    fail(s.loc, "a void function cannot return a value");
            } else {
                if (!s.expr)
                    fail(s.loc, "the function must return a value");
                env.vars[0].value = convert(expr(*s.expr, env), rt, s.expr->loc);
            }
            env.vars[1].value = scalar(Base::Bool, b_.constant(1.f));
            return;
        }
        case StmtKind::If: {
            int c = truth(expr(*s.expr, env), s.expr->loc, "the condition");
            float k = 0;
            // A constant condition compiles one branch and needs no merge. This is how a uniform
            // argument given as a constant in the pass can switch parts of a shader off without
            // run-time cost.
            if (b_.constValue(c, &k)) {
                if (k != 0.f)
                    scoped(*s.kids[0], env);
                else if (s.kids.size() > 1)
                    scoped(*s.kids[1], env);
                return;
            }
            // Both branches run for every pixel, each on its own copy. The condition is compiled
            // before the copies are made, so its side effects show in both. Without an else, b
            // stays as env was, and merge() selects the old values for the pixels that fail the
            // condition.
            Env a = env, b = env;
            scoped(*s.kids[0], a);
            if (s.kids.size() > 1)
                scoped(*s.kids[1], b);
            merge(env, c, a, b, env.vars.size(), s.loc);
            return;
        }
        case StmtKind::For: {
            std::size_t scope = env.vars.size();
            if (s.kids[0])
                statement(*s.kids[0], env);
            int iterations = 0;
            // Loops are unrolled: the body is compiled once per turn. For i = 0; i < 3; ++i the
            // variable i holds the constants 0, 1, 2 and 3 in turn, and the condition folds to 1,
            // 1, 1 and 0, which gives three copies of the body.
            while (true) {
                if (s.expr) {
                    Value cv = expr(*s.expr, env);
                    int c = truth(cv, s.expr->loc, "the loop condition");
                    float k = 0;
                    if (!b_.constValue(c, &k))
                        fail(s.expr->loc,
                             "the loop condition must be a compile-time constant (loops are unrolled)");
                    if (k == 0.f)
                        break;
                }
                if (++iterations > kMaxLoopIterations)
                    fail(s.loc, "loop runs more than " + std::to_string(kMaxLoopIterations) + " times");
                scoped(*s.kids[1], env);
                // Reached when the body returns for all pixels. A loop without a condition can end
                // only in this way or at the iteration limit.
                if (terminated(env))
                    break;
                // The steps are not masked by the "has returned" flag. After a per-pixel return
                // inside the body, a masked ++i would be a Select between old and new i, no longer
                // a constant, and the next condition would fail.
                for (const auto& step : s.steps)
                    expr(*step, env);
            }
            env.vars.resize(scope);
            return;
        }
        }
    }

    // ---- 5. Calls ------------------------------------------------------------------------------

    const FunctionDecl* findFunction(const std::string& name, std::size_t args) const {
        const FunctionDecl* declared = nullptr;
        for (const auto& f : m_.functions) {
            if (f.name != name || f.params.size() != args)
                continue;
            if (f.body)
                return &f;
            declared = &f;
        }
        return declared;
    }
    bool hasFunctionNamed(const std::string& name) const {
        for (const auto& f : m_.functions)
            if (f.name == name)
                return true;
        return false;
    }

    Value inlineCall(const FunctionDecl& f, const Expr& call, Env& caller) {
        if (!f.body)
            fail(call.loc, "function '" + f.name + "' is declared but not defined");
        if (std::find(stack_.begin(), stack_.end(), &f) != stack_.end())
            fail(call.loc, "recursive call of '" + f.name + "'");
        if (int(stack_.size()) >= kMaxInlineDepth)
            fail(call.loc, "calls nested too deeply");
        // The callee gets a fresh Env and so can't see the caller's locals. Its parameters begin
        // at index 2. Arguments are copied in, the body is compiled in place, and out values are
        // copied back at the end; the code is compiled again for each call, and the Builder shares
        // whatever turns out equal.
        Env env = emptyEnv();
        env.function = &f;
        env.vars[0].value = f.result.base == Base::Void ? Value{} : zeros(f.result);
        std::vector<std::pair<LRef, std::size_t>> outs;
        for (std::size_t i = 0; i < f.params.size(); ++i) {
            const ParamDecl& p = f.params[i];
            const Expr& arg = *call.kids[i];
            Value v;
            if (p.dir == ParamDir::In) {
                v = convert(expr(arg, caller), p.type, arg.loc);
            } else {
                // The place is resolved once, before the body, and used for both the copy in and
                // the copy back. An out parameter starts at zero and not at the caller's value.
                LRef ref = lvalue(arg, caller);
                v = p.dir == ParamDir::InOut ? convert(load(ref, caller), p.type, arg.loc) : zeros(p.type);
                if (p.type.base == Base::Sampler)
                    fail(arg.loc, "samplers cannot be out parameters");
                outs.push_back({ref, env.vars.size()});
            }
            env.vars.push_back({p.name, v, false});
        }
        // While the body is compiled, stack_ holds the functions being expanded, so a function
        // that reaches itself is found. Inlining it would never finish.
        stack_.push_back(&f);
        block(f.body->kids, env);
        stack_.pop_back();
        // A flag that is not a constant 1 means that some pixel could reach the end without a
        // value. This is decided by folding and not by reading the source, so a final return below
        // conditional ones is accepted.
        if (f.result.base != Base::Void && !terminated(env))
            fail(f.loc, "not every path of '" + f.name + "' returns a value");
        // Written back in the order of the parameters, so if one variable is passed for two out
        // parameters the later one remains.
        for (const auto& [ref, index] : outs)
            store(ref, convert(env.vars[index].value, ref.type, call.loc), caller);
        Value r = env.vars[0].value;
        r.type = f.result;
        return r;
    }

    Value floatArg(const Expr& e, Env& env) {
        Value v = expr(e, env);
        requireNumeric(v, e.loc);
        if (v.type.isArray())
            fail(e.loc, "an array is not allowed here");
        // Ints and bools are already held as floats, so relabelling is enough. Intrinsics hence
        // return float even for int arguments.
        v.type.base = Base::Float;
        return v;
    }

    Value map1(Op op, Value v) {
        for (int& r : v.regs)
            r = b_.emit(op, r);
        return v;
    }
    // Unlike arithmetic() the result is always labelled float, so no cut follows, not even after
    // int arguments.
    Value map2(Op op, Value a, Value b, Loc loc) {
        unify(a, b, loc);
        for (std::size_t i = 0; i < a.regs.size(); ++i)
            a.regs[i] = b_.emit(op, a.regs[i], b.regs[i]);
        a.type.base = Base::Float;
        return a;
    }
    int dotRegs(const std::vector<int>& a, const std::vector<int>& b) {
        // One Mul starts the sum and each further component adds a Mad, so a dot of two float3
        // costs three instructions.
        int acc = b_.emit(Op::Mul, a[0], b[0]);
        for (std::size_t i = 1; i < a.size() && i < b.size(); ++i)
            acc = b_.emit(Op::Mad, a[i], b[i], acc);
        return acc;
    }
    Value dot(Value a, Value b, Loc loc) {
        unify(a, b, loc);
        return scalar(Base::Float, dotRegs(a.regs, b.regs));
    }

    Value mul(Value a, Value b, Loc loc) {
        requireNumeric(a, loc);
        requireNumeric(b, loc);
        if (a.type.isArray() || b.type.isArray())
            fail(loc, "mul does not apply to arrays");
        auto fl = [](Value& v) { v.type.base = Base::Float; };
        fl(a);
        fl(b);
        // With a scalar on either side the product is taken per component. Two vectors give a dot
        // product, and all other cases are matrix products.
        if (a.regs.size() == 1 || b.regs.size() == 1)
            return map2(Op::Mul, a, b, loc);
        bool am = a.type.isMatrix(), bm = b.type.isMatrix();
        if (!am && !bm)
            return dot(a, b, loc);
        // A vector on the left is one row and a vector on the right is one column. For mul(float4,
        // float4x4) this gives ar 1, ac 4, br 4, bc 4 and four results. For mul(float4x4, float4)
        // bc is 1 and the four results come from the four rows. In both cases the result is
        // labelled as a vector, with rows 1.
        int ar = am ? a.type.rows : 1, ac = a.type.cols;
        int br = bm ? b.type.rows : b.type.cols, bc = bm ? b.type.cols : 1;
        if (ac != br)
            fail(loc, "mul of " + typeName(a.type, &m_) + " and " + typeName(b.type, &m_) +
                          ": sizes do not match");
        Value out;
        out.type.base = Base::Float;
        out.type.rows = am && bm ? ar : 1;
        out.type.cols = am && bm ? bc : (am ? ar : bc);
        for (int r = 0; r < ar; ++r) {
            for (int c = 0; c < bc; ++c) {
                std::vector<int> x, y;
                for (int k = 0; k < ac; ++k) {
                    // Entry (r, k) of a lies at r * ac + k and entry (k, c) of b at k * bc + c. A
                    // vector fits the same formulas, because r or c is then 0.
                    x.push_back(a.regs[std::size_t(r * ac + k)]);
                    y.push_back(b.regs[std::size_t(k * bc + c)]);
                }
                out.regs.push_back(dotRegs(x, y));
            }
        }
        return out;
    }

    Value call(const Expr& e, Env& env) {
        const std::string& n = e.name;
        const std::size_t argc = e.kids.size();
        // A function of the effect is looked up before the intrinsics and so hides one of the same
        // name. If the name exists with another number of arguments, the call fails and does not
        // fall back to the intrinsic.
        if (const FunctionDecl* f = findFunction(n, argc))
            return inlineCall(*f, e, env);
        if (hasFunctionNamed(n))
            fail(e.loc, "no overload of '" + n + "' takes " + std::to_string(argc) + " arguments");
        struct Intrinsic {
            const char* name;
            int args;
        };
        static const Intrinsic kIntrinsics[] = {
            {"tex2D", 2},      {"lerp", 3},  {"saturate", 1}, {"clamp", 3},    {"min", 2},
            {"max", 2},        {"abs", 1},   {"frac", 1},     {"floor", 1},    {"ceil", 1},
            {"sin", 1},        {"cos", 1},   {"tan", 1},      {"pow", 2},      {"exp", 1},
            {"exp2", 1},       {"log", 1},   {"log2", 1},     {"sqrt", 1},     {"rsqrt", 1},
            {"dot", 2},        {"cross", 2}, {"length", 1},   {"distance", 2}, {"normalize", 1},
            {"smoothstep", 3}, {"step", 2},  {"sign", 1},     {"fmod", 2},     {"mul", 2},
        };
        const Intrinsic* in = nullptr;
        for (const auto& k : kIntrinsics)
            if (n == k.name)
                in = &k;
        if (!in)
            fail(e.loc, "unknown function '" + n + "'");
        if (int(argc) != in->args)
            fail(e.loc,
                 "'" + n + "' takes " + std::to_string(in->args) + " arguments, not " + std::to_string(argc));
        // Handled before the other intrinsics, since its first argument is a sampler and
        // floatArg() would refuse it. Components of the coordinate beyond the second are ignored.
        if (n == "tex2D") {
            Value s = expr(*e.kids[0], env);
            if (s.type.base != Base::Sampler || s.sampler < 0)
                fail(e.kids[0]->loc, "tex2D needs a sampler as its first argument");
            Value uv = floatArg(*e.kids[1], env);
            if (uv.regs.size() < 2 || uv.type.isMatrix())
                fail(e.kids[1]->loc, "tex2D needs a float2 texture coordinate");
            auto rgba = b_.tex(b_.samplerSlot(s.sampler), uv.regs[0], uv.regs[1]);
            Value v;
            v.type.base = Base::Float;
            v.type.cols = 4;
            v.regs.assign(rgba.begin(), rgba.end());
            return v;
        }
        std::vector<Value> a;
        for (const auto& k : e.kids)
            a.push_back(floatArg(*k, env));
        static const std::pair<const char*, Op> kUnary[] = {
            {"saturate", Op::Saturate}, {"abs", Op::Abs},     {"frac", Op::Frac}, {"floor", Op::Floor},
            {"ceil", Op::Ceil},         {"sin", Op::Sin},     {"cos", Op::Cos},   {"tan", Op::Tan},
            {"exp", Op::Exp},           {"exp2", Op::Exp2},   {"log", Op::Log},   {"log2", Op::Log2},
            {"sqrt", Op::Sqrt},         {"rsqrt", Op::Rsqrt}, {"sign", Op::Sign}};
        for (auto [name, op] : kUnary)
            if (n == name)
                return map1(op, a[0]);
        if (n == "min")
            return map2(Op::Min, a[0], a[1], e.loc);
        if (n == "max")
            return map2(Op::Max, a[0], a[1], e.loc);
        if (n == "pow")
            return map2(Op::Pow, a[0], a[1], e.loc);
        if (n == "fmod")
            return map2(Op::Fmod, a[0], a[1], e.loc);
        if (n == "step") {
            // The arguments are swapped because step(edge, x) has the edge first: step(2, 3)
            // compares 3 >= 2 and gives 1.
            Value r = map2(Op::Ge, a[1], a[0], e.loc); // 1 where x >= edge
            return r;
        }
        if (n == "clamp")
            return map2(Op::Min, map2(Op::Max, a[0], a[1], e.loc), a[2], e.loc);
        if (n == "lerp") {
            Value x = a[0], y = a[1], t = a[2];
            // Three calls are needed until all operands agree. In lerp(0, 1, float3) the first
            // changes nothing, the second spreads x to three components and the third does the
            // same for y. The result is x + (y - x) * t.
            unify(x, y, e.loc);
            unify(x, t, e.loc);
            unify(y, t, e.loc);
            Value out = x;
            for (std::size_t i = 0; i < x.regs.size(); ++i)
                out.regs[i] = b_.emit(Op::Mad, b_.emit(Op::Sub, y.regs[i], x.regs[i]), t.regs[i], x.regs[i]);
            return out;
        }
        if (n == "smoothstep") {
            Value lo = a[0], hi = a[1], x = a[2];
            unify(lo, x, e.loc);
            unify(hi, x, e.loc);
            unify(lo, hi, e.loc);
            Value out = x;
            int three = b_.constant(3.f), two = b_.constant(2.f);
            for (std::size_t i = 0; i < x.regs.size(); ++i) {
                // t is the position of x between the edges, held to 0 to 1, and the result is t *
                // t * (3 - 2 * t). With edges 0 and 2 and x = 1, t is 0.5 and the result 0.25 * 2
                // = 0.5.
                int t = b_.emit(Op::Saturate, b_.emit(Op::Div, b_.emit(Op::Sub, x.regs[i], lo.regs[i]),
                                                      b_.emit(Op::Sub, hi.regs[i], lo.regs[i])));
                int poly = b_.emit(Op::Sub, three, b_.emit(Op::Mul, two, t));
                out.regs[i] = b_.emit(Op::Mul, b_.emit(Op::Mul, t, t), poly);
            }
            return out;
        }
        if (n == "dot")
            return dot(a[0], a[1], e.loc);
        if (n == "length")
            return map1(Op::Sqrt, dot(a[0], a[0], e.loc));
        if (n == "distance") {
            Value d = map2(Op::Sub, a[0], a[1], e.loc);
            return map1(Op::Sqrt, dot(d, d, e.loc));
        }
        if (n == "normalize") {
            // The inverse length is computed once and multiplied into each component, so no
            // component needs a division.
            int inv = b_.emit(Op::Rsqrt, dot(a[0], a[0], e.loc).regs[0]);
            Value out = a[0];
            for (int& r : out.regs)
                r = b_.emit(Op::Mul, r, inv);
            return out;
        }
        if (n == "cross") {
            if (a[0].regs.size() != 3 || a[1].regs.size() != 3)
                fail(e.loc, "cross needs two float3 values");
            const auto& x = a[0].regs;
            const auto& y = a[1].regs;
            Value out = a[0];
            for (int i = 0; i < 3; ++i) {
                // j and k are the two other axes in cyclic order. For i = 0 they are 1 and 2,
                // which gives x[1] * y[2] - x[2] * y[1].
                int j = (i + 1) % 3, k = (i + 2) % 3;
                out.regs[std::size_t(i)] =
                    b_.emit(Op::Sub, b_.emit(Op::Mul, x[std::size_t(j)], y[std::size_t(k)]),
                            b_.emit(Op::Mul, x[std::size_t(k)], y[std::size_t(j)]));
            }
            return out;
        }
        // mul is the one name of the table left at this point. A new entry in kIntrinsics needs
        // its own branch above, or it would be compiled as mul.
        return mul(a[0], a[1], e.loc);
    }

    // ---- 6. Entry points -----------------------------------------------------------------------

    Value input(const Type& t, const std::string& semantic, Loc loc) {
        // Each member is bound by its own semantic, and the registers are joined in member order,
        // as memberOf() expects.
        if (t.base == Base::Struct && !t.isArray()) {
            Value v;
            v.type = t;
            for (const auto& mem : m_.structs[std::size_t(t.structId)].members) {
                Value part = input(mem.type, mem.semantic, loc);
                v.regs.insert(v.regs.end(), part.regs.begin(), part.regs.end());
            }
            return v;
        }
        if (!t.numeric() || t.isArray() || t.isMatrix())
            fail(loc, "pixel shader input of type " + typeName(t, &m_) + " is not supported");
        std::string s = upper(semantic);
        std::array<int, 4> comps{};
        // The program has four real inputs: 0 and 1 are the first texture coordinate, 2 and 3 the
        // second. Everything else is a constant, with z 0 and w 1 for coordinates and white for
        // colours, so multiplying by an input colour folds away.
        int zero = b_.constant(0.f), one = b_.constant(1.f);
        if (s == "TEXCOORD" || s == "TEXCOORD0")
            comps = {b_.input(0), b_.input(1), zero, one};
        else if (s == "TEXCOORD1")
            comps = {b_.input(2), b_.input(3), zero, one};
        else if (s.rfind("TEXCOORD", 0) == 0 && s.size() == 9 && s[8] >= '2' && s[8] <= '7')
            comps = {zero, zero, zero, one};
        else if (s == "COLOR" || s == "COLOR0" || s == "COLOR1")
            comps = {one, one, one, one};
        else if (s.empty())
            fail(loc, "pixel shader input needs a semantic");
        else
            fail(loc, "pixel shader input semantic '" + semantic + "' is not supported");
        Value v;
        v.type = t;
        // A shorter type takes the leading components, so float2 uv : TEXCOORD0 reads inputs 0 and
        // 1 alone.
        for (int i = 0; i < t.cols; ++i)
            v.regs.push_back(comps[std::size_t(i)]);
        v.regs = toBase(v.regs, Base::Float, t.base);
        return v;
    }

    static bool isColor0(const std::string& s) {
        std::string u = upper(s);
        return u == "COLOR" || u == "COLOR0";
    }

    // Compiles one pixel shader as named in a pass: binds the parameters, compiles the body, finds
    // the COLOR0 result and lets the Builder finish. It calls finish(), so the Builder must belong
    // to this program alone.
    std::shared_ptr<PixelProgram> entry(const FunctionDecl& f, const PassStateDecl& st) {
        b_.loc = st.loc;
        if (!f.body)
            fail(st.loc, "function '" + f.name + "' is declared but not defined");
        Env env = emptyEnv();
        env.function = &f;
        env.vars[0].value = f.result.base == Base::Void ? Value{} : zeros(f.result);
        std::size_t nextArg = 0;
        std::vector<std::pair<std::size_t, const ParamDecl*>> outs;
        for (const ParamDecl& p : f.params) {
            Value v;
            // A plain parameter without a semantic is treated as uniform even without the keyword.
            // Uniform parameters take the compile arguments in order, and the others do not use
            // one up.
            bool uniform = p.uniform || (p.semantic.empty() && p.type.base != Base::Struct);
            if (uniform && p.dir == ParamDir::In) {
                if (nextArg >= st.args.size())
                    fail(st.loc, "no compile argument for parameter '" + p.name + "'");
                // Compile arguments see globals but no locals. A literal stays a constant inside
                // the shader, so a parameter n bound to 4 can serve as a loop bound.
                Env g = emptyEnv();
                v = convert(expr(*st.args[nextArg], g), p.type, st.args[nextArg]->loc);
                ++nextArg;
            } else if (p.dir == ParamDir::Out) {
                v = zeros(p.type);
                outs.push_back({env.vars.size(), &p});
            } else {
                v = input(p.type, p.semantic, p.loc);
                if (p.dir == ParamDir::InOut)
                    outs.push_back({env.vars.size(), &p});
            }
            env.vars.push_back({p.name, v, false});
        }
        if (nextArg < st.args.size())
            fail(st.args[nextArg]->loc, "too many compile arguments for '" + f.name + "'");
        // The entry function goes on the stack as well, so a helper that calls it is reported as
        // recursion.
        stack_.push_back(&f);
        block(f.body->kids, env);
        stack_.pop_back();
        if (f.result.base != Base::Void && !terminated(env))
            fail(f.loc, "not every path of '" + f.name + "' returns a value");
        const Value* color = nullptr;
        Value colorValue;
        // The colour is looked for in the returned struct or in the semantic of the function
        // first, and then among the out parameters, where the first match is used.
        if (f.result.base == Base::Struct && !f.result.isArray()) {
            int off = 0;
            for (const auto& mem : m_.structs[std::size_t(f.result.structId)].members) {
                int n = componentCount(mem.type, m_);
                if (isColor0(mem.semantic)) {
                    colorValue.type = mem.type;
                    colorValue.regs.assign(env.vars[0].value.regs.begin() + off,
                                           env.vars[0].value.regs.begin() + off + n);
                    color = &colorValue;
                    break;
                }
                off += n;
            }
        } else if (f.result.base != Base::Void && isColor0(f.semantic)) {
            color = &env.vars[0].value;
        }
        for (const auto& [index, p] : outs)
            if (!color && isColor0(p->semantic))
                color = &env.vars[index].value;
        if (!color)
            fail(f.loc, "pixel shader '" + f.name + "' has no COLOR0 output");
        if (!color->type.numeric() || color->type.isArray() || color->type.isMatrix())
            fail(f.loc, "the COLOR0 output of '" + f.name + "' must be a float4");
        // Components that the shader does not supply keep these defaults, so a float3 result gets
        // alpha 1.
        std::array<int, 4> rgba{b_.constant(0.f), b_.constant(0.f), b_.constant(0.f), b_.constant(1.f)};
        for (std::size_t i = 0; i < color->regs.size() && i < 4; ++i)
            rgba[i] = color->regs[i];
        b_.loc = f.loc;
        auto prog = b_.finish(rgba);
        // The order of this list is the slot order used by the Tex instructions. The sampler state
        // is copied from the parameter as it stands now.
        for (int parameter : b_.samplerParams())
            prog->samplers.push_back({parameter, out_.parameters[std::size_t(parameter)].sampler});
        return prog;
    }

private:
    const Module& m_;
    EffectModule& out_;
    Builder& b_;
    const std::map<std::string, GlobalInfo>& globals_;
    std::map<std::string, Value> statics_;
    std::set<std::string> evaluating_;
    std::vector<const FunctionDecl*> stack_;
    // The three members before this one guard one compilation: statics_ keeps finished static
    // globals, evaluating_ those in progress, and stack_ the functions being inlined.
    long work_ = 0;
};

// ---- 7. Module -------------------------------------------------------------------------------

ParameterType parameterType(Base b) {
    switch (b) {
    case Base::Bool:
        return ParameterType::Bool;
    case Base::Int:
        return ParameterType::Int;
    case Base::Float:
        return ParameterType::Float;
    case Base::String:
        return ParameterType::String;
    case Base::Texture:
        return ParameterType::Texture;
    case Base::Sampler:
        return ParameterType::Sampler;
    default:
        return ParameterType::Void;
    }
}

EffectValue describe(const Type& t) {
    EffectValue v;
    v.type = parameterType(t.base);
    v.elements = t.elements;
    // Fills in type and shape but no contents; the numbers or the text are added by the caller.
    // rows is tested before cols, so a matrix with a single column is still a matrix.
    if (t.numeric()) {
        v.rows = t.rows;
        v.columns = t.cols;
        v.cls = t.rows > 1   ? ParameterClass::MatrixRows
                : t.cols > 1 ? ParameterClass::Vector
                             : ParameterClass::Scalar;
    } else {
        v.cls = ParameterClass::Object;
    }
    return v;
}

// Evaluates a constant expression (annotation values, parameter initial values, compile
// arguments are handled by the compiler itself).
class ConstantEvaluator {
public:
    ConstantEvaluator(const Module& m, EffectModule& out, const std::map<std::string, GlobalInfo>& globals)
        : m_(m), out_(out), globals_(globals) {
        // The Builder is shared by all constant expressions of a module, which lets them reuse
        // constant registers. It never produces a program, since the results are read back as
        // numbers.
        b_.constantsOnly = true;
    }

    std::vector<float> numbers(const Expr& e, const Type& t) {
        // A new Compiler for each expression starts the work limit afresh. Each register of the
        // value must be a known constant at the end, which also refuses anything that the folding
        // could not settle.
        Compiler c(m_, out_, b_, globals_);
        Env env = c.emptyEnv();
        Value v = c.initialiser(e, t, env);
        std::vector<float> out;
        for (int r : v.regs) {
            float k = 0;
            if (!b_.constValue(r, &k))
                fail(e.loc, "a constant is required here");
            out.push_back(k);
        }
        return out;
    }

private:
    const Module& m_;
    EffectModule& out_;
    const std::map<std::string, GlobalInfo>& globals_;
    Builder b_;
};

std::vector<EffectAnnotation> annotations(const std::vector<AnnotationDecl>& decls, ConstantEvaluator& ce) {
    std::vector<EffectAnnotation> out;
    for (const auto& d : decls) {
        EffectAnnotation a;
        a.name = d.name;
        a.value = describe(d.type);
        if (d.type.base == Base::String) {
            if (d.value->kind != ExprKind::String)
                fail(d.value->loc, "a string annotation needs a string value");
            a.value.text = d.value->name;
        } else {
            if (d.value->kind == ExprKind::String)
                fail(d.value->loc, "annotation '" + d.name + "' is not a string");
            a.value.numbers = ce.numbers(*d.value, d.type);
        }
        out.push_back(std::move(a));
    }
    return out;
}

// The names in table must be in upper case, because word is raised before the comparison. When
// nothing matches, out is left untouched and the caller can try a number instead.
bool enumValue(const std::string& word, std::initializer_list<std::pair<const char*, int>> table, int* out) {
    std::string u = upper(word);
    for (auto [name, v] : table) {
        if (u == name) {
            *out = v;
            return true;
        }
    }
    return false;
}

void samplerStates(const VarDecl& d, EffectParameter& p, const std::map<std::string, GlobalInfo>& globals,
                   ConstantEvaluator& ce) {
    for (const auto& s : d.samplerStates) {
        std::string name = upper(s.name);
        // Yields false when the state has no numeric value, so the caller reports the unknown
        // word. A fraction is cut by the conversion to int.
        auto number = [&](int* out) {
            if (!s.value)
                return false;
            Type t;
            t.base = Base::Int;
            *out = int(ce.numbers(*s.value, t)[0]);
            return true;
        };
        if (name == "TEXTURE") {
            // build() enters a global in the map after handling it, so the texture has to be
            // declared above the sampler that names it.
            auto it = globals.find(s.ident);
            if (s.ident.empty() || it == globals.end() || it->second.decl->type.base != Base::Texture ||
                it->second.decl->type.isArray())
                fail(s.loc, "'" + s.ident + "' is not a texture");
            p.textureParameter = it->second.parameter;
        } else if (name == "MINFILTER" || name == "MAGFILTER" || name == "MIPFILTER") {
            int v = 0;
            if (!enumValue(s.ident,
                           {{"NONE", 0},
                            {"POINT", 1},
                            {"LINEAR", 2},
                            {"ANISOTROPIC", 3},
                            {"PYRAMIDALQUAD", 2},
                            {"GAUSSIANQUAD", 2}},
                           &v) &&
                !number(&v))
                fail(s.loc, "unknown filter '" + s.ident + "'");
            if (v < 0 || v > 7)
                fail(s.loc, "unknown filter");
            // Values 4 to 7 are accepted and treated as linear. Values up to 3 are cast directly,
            // so the table above has to agree with the TextureFilter enumerators.
            TextureFilter f = v > 3 ? TextureFilter::Linear : TextureFilter(v);
            (name == "MINFILTER"   ? p.sampler.minFilter
             : name == "MAGFILTER" ? p.sampler.magFilter
                                   : p.sampler.mipFilter) = f;
        } else if (name == "ADDRESSU" || name == "ADDRESSV") {
            int v = 0;
            if (!enumValue(s.ident,
                           {{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5}},
                           &v) &&
                !number(&v))
                fail(s.loc, "unknown address mode '" + s.ident + "'");
            if (v < 1 || v > 5)
                fail(s.loc, "unknown address mode");
            (name == "ADDRESSU" ? p.sampler.addressU : p.sampler.addressV) = TextureAddress(v);
        }
        // Other sampler states (AddressW, MaxAnisotropy, MipMapLodBias, ...) do not change the
        // level-0 sampling done here.
    }
}

void passStates(const PassDecl& pd, EffectPass& pass, const Module& m, EffectModule& out,
                const std::map<std::string, GlobalInfo>& globals) {
    // States are applied in source order, so a later one of the same name replaces the earlier
    // one.
    for (const auto& st : pd.states) {
        std::string name = upper(st.name);
        using K = PassStateDecl::Kind;
        if (name == "PIXELSHADER") {
            if (st.kind == K::Null) {
                pass.pixelProgram = nullptr;
                continue;
            }
            if (st.kind != K::Compile)
                fail(st.loc, "PixelShader must be 'compile ps_2_0 Function(...)' or NULL");
            if (st.profile.rfind("ps_", 0) != 0)
                fail(st.loc, "'" + st.profile + "' is not a pixel shader profile");
            const FunctionDecl* f = nullptr;
            for (const auto& fn : m.functions)
                if (fn.name == st.function && (!f || (!f->body && fn.body)))
                    f = &fn;
            if (!f)
                fail(st.loc, "unknown function '" + st.function + "'");
            // Each program gets a Builder and a Compiler of its own, so registers, sampler slots
            // and limits start from nothing for every pass.
            Builder b;
            Compiler c(m, out, b, globals);
            pass.pixelProgram = c.entry(*f, st);
        } else if (name == "VERTEXSHADER") {
            if (st.kind == K::Compile)
                fail(st.loc, "vertex shaders are not supported");
            if (st.kind != K::Null)
                fail(st.loc, "VertexShader must be NULL");
        } else if (name == "ALPHABLENDENABLE") {
            int v = 0;
            if (st.kind == K::Ident && enumValue(st.ident, {{"TRUE", 1}, {"FALSE", 0}}, &v))
                pass.alphaBlendEnable = v != 0;
            else if (st.kind == K::Number)
                pass.alphaBlendEnable = st.number != 0;
            else
                fail(st.loc, "AlphaBlendEnable must be TRUE or FALSE");
        } else if (name == "SRCBLEND" || name == "DESTBLEND") {
            int v = 0;
            bool ok = (st.kind == K::Ident && enumValue(st.ident,
                                                        {{"ZERO", 1},
                                                         {"ONE", 2},
                                                         {"SRCCOLOR", 3},
                                                         {"INVSRCCOLOR", 4},
                                                         {"SRCALPHA", 5},
                                                         {"INVSRCALPHA", 6},
                                                         {"DESTALPHA", 7},
                                                         {"INVDESTALPHA", 8},
                                                         {"DESTCOLOR", 9},
                                                         {"INVDESTCOLOR", 10},
                                                         {"SRCALPHASAT", 11}},
                                                        &v)) ||
                      (st.kind == K::Number && st.number >= 1 && st.number <= 11 && (v = int(st.number)) > 0);
            if (!ok)
                fail(st.loc, "unknown blend factor for " + st.name);
            (name == "SRCBLEND" ? pass.srcBlend : pass.destBlend) = BlendFactor(v);
        }
        // Every other render state is accepted and has no effect here.
    }
}

// Works in two phases. All globals come first, because programs refer to parameters by index and
// constant offset, and these must be settled before a pass is compiled. A function is compiled
// when a pass reaches it, so errors in functions that no pass uses are not reported.
std::unique_ptr<EffectModule> build(const Module& m) {
    auto out = std::make_unique<EffectModule>();
    std::map<std::string, GlobalInfo> globals;
    // ce keeps a reference to globals while the map is still being filled. An initial value can
    // therefore use static globals declared above it, but none below.
    ConstantEvaluator ce(m, *out, globals);
    for (const auto& d : m.globals) {
        if (globals.count(d.name))
            fail(d.loc, "'" + d.name + "' is already declared");
        if (d.type.base == Base::Struct)
            fail(d.loc, "global struct variables are not supported");
        GlobalInfo info;
        // Points into m.globals, so the syntax tree must stay in place and unchanged until build()
        // returns.
        info.decl = &d;
        // Textures and samplers become parameters even when declared static, since they have no
        // value that could be folded into the code.
        bool parameter = !d.isStatic || d.type.base == Base::Texture || d.type.base == Base::Sampler;
        if ((d.type.base == Base::Texture || d.type.base == Base::Sampler || d.type.base == Base::String) &&
            d.type.isArray())
            fail(d.loc, "arrays of " + typeName(d.type.element(), &m) + " are not supported");
        if (parameter) {
            EffectParameter p;
            p.name = d.name;
            p.semantic = d.semantic;
            p.value = describe(d.type);
            p.annotations = annotations(d.annotations, ce);
            if (d.type.numeric()) {
                // Numeric parameters lie one after another: a float4 at 0, then a float4x4 at 4,
                // then a float at 20. Compiler::global() adds the component number to this offset.
                p.constantOffset = int(out->initialConstants.size());
                std::vector<float> init(std::size_t(checkedCount(d.type, m, d.loc)), 0.f);
                if (out->initialConstants.size() + init.size() > std::size_t(kMaxComponents) * 4)
                    fail(d.loc, "too many parameter values");
                if (d.init)
                    init = ce.numbers(*d.init, d.type);
                p.value.numbers = init;
                out->initialConstants.insert(out->initialConstants.end(), init.begin(), init.end());
            } else if (d.type.base == Base::String) {
                if (d.init) {
                    if (d.init->kind != ExprKind::String)
                        fail(d.init->loc, "a string needs a string value");
                    p.value.text = d.init->name;
                }
            } else if (d.init) {
                fail(d.init->loc, "'" + d.name + "' cannot be initialised this way");
            }
            if (d.type.base == Base::Sampler)
                samplerStates(d, p, globals, ce);
            info.parameter = int(out->parameters.size());
            out->parameters.push_back(std::move(p));
        } else if (d.type.base == Base::String) {
            fail(d.loc, "static strings are not supported");
        }
        // Entered last, so float a = a; fails as an undeclared name and a sampler can't refer to
        // itself.
        globals[d.name] = info;
    }
    for (const auto& td : m.techniques) {
        EffectTechnique t;
        t.name = td.name;
        t.annotations = annotations(td.annotations, ce);
        for (const auto& pd : td.passes) {
            EffectPass pass;
            pass.name = pd.name;
            pass.annotations = annotations(pd.annotations, ce);
            passStates(pd, pass, m, *out, globals);
            t.passes.push_back(std::move(pass));
        }
        out->techniques.push_back(std::move(t));
    }
    return out;
}

} // namespace
} // namespace fx

int EffectValue::bytes() const {
    // Four bytes per number, so a float4x4 takes 64 and a float3[2] takes 24. Strings, textures
    // and samplers count as 4.
    if (type == ParameterType::Bool || type == ParameterType::Int || type == ParameterType::Float)
        return 4 * rows * columns * (elements > 0 ? elements : 1);
    return 4;
}

std::string EffectCompileError::text(std::string_view sourceName) const {
    // Gives for example effect(3,14): error: message when no source name is passed.
    std::string s(sourceName.empty() ? std::string_view("effect") : sourceName);
    s += "(" + std::to_string(line) + "," + std::to_string(column) + "): error: " + message;
    return s;
}

EffectCompileResult compileEffect(std::string_view source) {
    EffectCompileResult r;
    try {
        // The syntax tree lives inside the try block alone, so nothing in the finished module may
        // point into it.
        fx::Module m = fx::parseEffect(source);
        r.module = fx::build(m);
    } catch (const fx::CompileFailure& f) {
        r.module.reset();
        r.error.line = f.loc.line;
        r.error.column = f.loc.column;
        r.error.message = f.message;
    }
    return r;
}

} // namespace platform::gpu
