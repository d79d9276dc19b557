/*
 * Memoises two analyses of a draw pass. Each public call builds a key from the pass, and find
 * scans the matching list, running the caller's lambda only on a miss. Passes without a program
 * skip the lists and the worked count.
 */
#include "gfx/PassFacts.h"

#include <cstring>
#include <utility>

namespace gpu = platform::gpu;

bool PassFacts::Key::same(const Key& o) const {
    // Weak pointers that order neither way share one control block. This still tells programs
    // apart after they expire, when lock() would give null for both. memcmp is skipped for empty
    // constants, whose data() may be null.
    return !program.owner_before(o.program) && !o.program.owner_before(program) && slot == o.slot &&
           valid == o.valid && width == o.width && height == o.height &&
           constants.size() == o.constants.size() &&
           (constants.empty() ||
            std::memcmp(constants.data(), o.constants.data(), constants.size() * sizeof(float)) == 0) &&
           std::memcmp(inputs.data(), o.inputs.data(), sizeof inputs) == 0;
}

PassFacts::Key PassFacts::keyOf(const gpu::PassState& pass) {
    Key k;
    k.program = pass.program;
    k.constants = pass.uniformValues;
    return k;
}

template <class Answer, class Work>
Answer PassFacts::find(std::vector<Kept<Answer>>& kept, std::size_t& next, Key key, const Work& work) {
    for (const Kept<Answer>& k : kept)
        if (k.key.same(key))
            return k.answer;
    ++worked_;
    const Answer answer = work();
    if (kept.size() < kKept) {
        kept.push_back({std::move(key), answer});
    } else {
        // With all 32 places taken, next points at the oldest: the 33rd answer replaces the first,
        // the 34th the second. A hit does not renew an answer's age.
        kept[next] = {std::move(key), answer};
        next = (next + 1) % kKept;
    }
    return answer;
}

std::uint64_t PassFacts::shapingColour(const gpu::PassState& pass) {
    if (!pass.program)
        return gpu::samplersShapingColour(pass);
    return find(shapings_, nextShaping_, keyOf(pass), [&] { return gpu::samplersShapingColour(pass); });
}

platform::Rect PassFacts::texelsSampled(const gpu::PassState& pass, std::size_t slot,
                                        const std::array<gpu::TexCoordRange, 4>& inputs) {
    if (!pass.program)
        return gpu::texelsSampled(pass, slot, inputs);
    Key key = keyOf(pass);
    key.slot = slot;
    // A slot past the textures keeps the key's defaults: not valid, 0 by 0.
    if (slot < pass.textures.size()) {
        const gpu::TextureView& view = pass.textures[slot];
        key.valid = view.valid();
        key.width = view.width;
        key.height = view.height;
    }
    key.inputs = inputs;
    return find(samplings_, nextSampling_, std::move(key),
                [&] { return gpu::texelsSampled(pass, slot, inputs); });
}

PassFacts& postPassFacts() {
    static PassFacts facts;
    return facts;
}
