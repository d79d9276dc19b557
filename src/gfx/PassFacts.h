#pragma once
// What the pass analyses say of the post-effect passes drawn lately. A chain asks the same of the
// same passes every frame (which samplers can change the colour a pass writes, which texels of a
// texture it reads), and each answer follows from the pass's program, its constants and, for the
// texels, the slot, its texture's size and the coordinates' ranges alone: kept by those, compared
// bit for bit, an answer is the one the analysis gives. Main thread only.
#include "platform/gpu/effect/PassAnalysis.h"
#include "platform/gpu/effect/PixelProgram.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PassFacts {
public:
    /// Answers kept of each kind; the oldest goes first.
    static constexpr std::size_t kKept = 32;

    /// platform::gpu::samplersShapingColour of pass.
    std::uint64_t shapingColour(const platform::gpu::PassState& pass);
    /// platform::gpu::texelsSampled of pass, slot and inputs.
    platform::Rect texelsSampled(const platform::gpu::PassState& pass, std::size_t slot,
                                 const std::array<platform::gpu::TexCoordRange, 4>& inputs);

    /// How often an answer was worked out instead of found kept (for tests and diagnostics).
    int worked() const { return worked_; }

private:
    /// What an answer follows from. The program is watched, not held: a program made later never
    /// shares the bookkeeping of one that went, so it is never taken for it.
    struct Key {
        std::weak_ptr<const platform::gpu::PixelProgram> program;
        std::vector<float> constants;
        std::size_t slot = 0;
        bool valid = false;
        int width = 0;
        int height = 0;
        std::array<platform::gpu::TexCoordRange, 4> inputs{};
        bool same(const Key& o) const;
    };
    template <class Answer> struct Kept {
        Key key;
        Answer answer{};
    };
    static Key keyOf(const platform::gpu::PassState& pass);
    template <class Answer, class Work>
    Answer find(std::vector<Kept<Answer>>& kept, std::size_t& next, Key key, const Work& work);

    std::vector<Kept<std::uint64_t>> shapings_;
    std::vector<Kept<platform::Rect>> samplings_;
    std::size_t nextShaping_ = 0;
    std::size_t nextSampling_ = 0;
    int worked_ = 0;
};

/// The facts of the post-effect passes the game draws.
PassFacts& postPassFacts();
