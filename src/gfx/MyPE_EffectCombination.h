#pragma once
// A post effect that draws nothing itself: it runs fresh copies of the effects named in its
// "POST_EFFECT_LISTE" as one step of the chain, and can cancel the whole step when one of them
// does not render ("CANCEL_ON_FAILURE", default on), leaving source, quad and scale as they were
// before the step. It fades all its members at once. Main thread only.
#include "gfx/MyPostEffect.h"

class MyPE_EffectCombination : public MyPostEffect {
public:
    explicit MyPE_EffectCombination(const Node* node);
    /// Deletes every child.
    ~MyPE_EffectCombination() override;

    void onReset() override;
    void onLostDevice() override;
    /// Base copy, names and cancelOnFailure; no children.
    std::unique_ptr<MyPostEffect> clone() const override;
    /// Builds the children from the names through the manager (nothing without a manager). A name
    /// that is being initialised already further up (the combination itself, or a cycle through
    /// other combinations) is skipped and logged.
    void init() override;
    /// In itself and in every child, the last child first.
    void setManager(MyPostEffectManager* m) override;
    void render(PostQuad& quad, platform::gpu::VertexBuffer* vertexBuffer, float& scaleX, float& scaleY,
                const TextureSlot*& source) override;
    /// The last child's; false without children.
    bool isNewOriginal() const override;
    /// Updates the children, the last first; updated only when every child is.
    void update(const double& seconds) override;
    const char* className() const override { return "class MyPE_EffectCombination"; }

    void fadeIn() override;
    void fadeOut() override;
    /// The first child that fades decides whether the combination has faded out; false when none
    /// fades.
    bool isFading() const override;
    void restartScaling();
    /// The child with that exact name, searching from the last; null when there is none.
    MyPostEffect* findEffect(const std::string& childName) const;

    std::vector<std::string> names;
    std::vector<std::unique_ptr<MyPostEffect>> children;
    bool cancelOnFailure = true;
    /// How many members the last render drew (the others were passed by or did not render).
    int membersDrawn = 0;

protected:
    MyPE_EffectCombination(const MyPE_EffectCombination& other);

private:
    /// Per member: whether its image will be seen by nobody this frame, so render may pass it by
    /// (MyPostEffect::passBy) and the step still gives the same pixels. That holds for a member
    /// whose image only the next member that renders reads, when that one draws the same
    /// whatever its source holds (the mix of the menu blur at fade 0 reads only the original)
    /// or is unseen itself. source: what the first member reads.
    std::vector<bool> unseenMembers(const TextureSlot* source);
};
