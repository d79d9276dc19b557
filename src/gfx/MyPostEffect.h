#pragma once
// One full-screen step of the post-effect chain: renders the screen quad with the technique
// "RenderPost" of its shader effect into a render target of its own, reading the current source
// image ("g_Textur_SRC") and the frame's original image ("g_Textur_ORG"), and hands its output on
// as the next step's source. It carries the parameters the post-effects file can set and animate
// (two four-float vectors, two floats, the running time, a per-pass scale of the quad) and a fade
// of its first float. The manager keeps node-built effects as prototypes and hands out copies
// (clone); only copies are initialised, rendered and updated.
//
// Log lines go to channel 7. Main thread only.
#include "gfx/ResetObjekt.h"
#include "platform/base/Types.h"
#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/Resources.h"
#include "platform/gpu/effect/ShaderEffect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class APIGlobals;
class D3D;
class Engine;
class MyPostEffect;
class MyPostEffectManager;
class Node;

namespace platform::gpu {
class DeviceEffect;
}

/// A variable holding a texture: the original image's or an effect's output. The chain refers to
/// slots, so an image released by a device reset is seen as missing rather than dangling.
using TextureSlot = platform::gpu::Ref<platform::gpu::Texture>;

/// The chain's list of effects (order is render order). Whoever holds the list owns the effects in
/// it (see MyPostEffectManager).
using PostEffectList = std::vector<MyPostEffect*>;

/// One vertex of the screen quad: pre-transformed position and two texture coordinate sets
/// (32 bytes, vertex format 0x204).
struct PostVertex {
    float x = 0.f, y = 0.f, z = 1.f, rhw = 1.f;
    float tu0 = 0.f, tv0 = 0.f, tu1 = 0.f, tv1 = 0.f;
    bool operator==(const PostVertex&) const = default;
};
/// Top-left, top-right, bottom-left, bottom-right.
using PostQuad = std::array<PostVertex, 4>;
inline constexpr std::uint32_t kPostQuadFvf = 0x204;
inline constexpr std::uint32_t kPostQuadBytes = 128;

/// The quad that covers a w x h target exactly, both coordinate sets 0..1.
PostQuad unitQuad(float w, float h);
/// Copies the quad into the vertex buffer (whole buffer locked with DISCARD); false when the lock
/// failed and nothing was copied.
bool uploadQuad(platform::gpu::VertexBuffer* buffer, const PostQuad& quad);

/// A parameter moving from one value to another over a duration, clamped at the target, with an
/// easing exponent. At rest at v: from = current = target = v, elapsed = duration = 0.001 s.
template <class T> struct ParamTween {
    static constexpr double kRest = 0.001;

    bool clamp = true;
    double exponent = 1.0;
    T from{};
    T current{};
    T target{};
    double elapsed = kRest;
    double duration = kRest;

    void rest(const T& v) {
        from = current = target = v;
        elapsed = duration = kRest;
    }
    /// From the current value to v over seconds, or at rest at v when seconds is not above 0.
    void moveTo(const T& v, double seconds);
    /// Advances by seconds; past the duration (with clamp) the value is the target.
    void update(double seconds);
    bool done() const { return duration <= elapsed; }
};
using TweenFloat = ParamTween<float>;
using TweenVec4 = ParamTween<platform::Vec4>;
using TweenVec2 = ParamTween<platform::Vec2>;

class MyPostEffect : public ResetObjekt {
public:
    /// From a node of the post-effects file (null: the defaults). Registers with the reset list.
    explicit MyPostEffect(const Node* node);
    /// Deletes through destroy(): releases the targets (with the onLostDevice line), leaves the
    /// reset list and logs " deleted".
    ~MyPostEffect() override;
    MyPostEffect& operator=(const MyPostEffect&) = delete;

    // ---- virtual operations (slot order)
    /// After a device reset: initialises again when it had been initialised once.
    void onReset() override;
    /// Before a device reset: releases every target; notInitialised = true.
    void onLostDevice() override;
    /// A new copy of the same class; the caller owns it.
    virtual std::unique_ptr<MyPostEffect> clone() const;
    /// Binds the shader effect "fxName" and creates the render targets; converts the
    /// "ConvertPixelsToTexels" parameters for the back buffer's size.
    virtual void init();
    virtual void setManager(MyPostEffectManager* m) { manager = m; }
    /// One step of the frame: draws into the output target from the slot source refers to (or the
    /// manager's fallback), changes the quad and the scale as the passes say, and makes source
    /// refer to the output. Only the part of the output target the passes draw is cleared (see
    /// completePostTarget). The chain's last step draws onto the surface the manager offers
    /// (screenFor) instead and tells it so. Does nothing (rendered false) when it cannot render.
    virtual void render(PostQuad& quad, platform::gpu::VertexBuffer* vertexBuffer, float& scaleX,
                        float& scaleY, const TextureSlot*& source);
    /// makeOriginal and rendered.
    virtual bool isNewOriginal() const { return makeOriginal && rendered; }
    /// Time and transitions advance by seconds.
    virtual void update(const double& seconds);

    // ---- other operations
    /// float1 from fadeFrom to fadeTo over fadeSeconds (only with "ALPHA_BLENDING"). Virtual so
    /// that a combination held as a MyPostEffect fades its members.
    virtual void fadeIn();
    /// float1 from fadeTo to fadeFrom.
    virtual void fadeOut();
    /// Faded out: fades, float1's transition has run out and its target is 0.
    virtual bool isFading() const;
    /// Whether render would draw now: the shader effect, the manager, the targets, and an update.
    bool canRender() const;
    /// Whether the image render would draw now, with the parameters of this moment and src as its
    /// source, is the same whatever src holds: no texel of it reaches a colour of any pass (a mix
    /// by a weight of 0, say), as the passes' programs show. False when that cannot be shown.
    bool ignoresSource(const TextureSlot* src);
    /// Everything render does but the drawing, for an effect whose image nobody will look at: the
    /// quad and the scale as its passes leave them, the source made to refer to its output
    /// target (which keeps what it held), rendered set. Nothing when it cannot render.
    void passBy(PostQuad& quad, platform::gpu::VertexBuffer* vertexBuffer, float& scaleX, float& scaleY,
                const TextureSlot*& source);
    void setParamV4_1(const platform::Vec4& v, double seconds = 0.0) { vec1.moveTo(v, seconds); }
    void setParamV4_2(const platform::Vec4& v, double seconds = 0.0) { vec2.moveTo(v, seconds); }
    void setParamF_1(float v, double seconds = 0.0) { float1.moveTo(v, seconds); }
    void setParamF_2(float v, double seconds = 0.0) { float2.moveTo(v, seconds); }
    void setScaling(float x, float y, bool divide, double seconds = 0.0);
    void restartScaling();
    bool areTransitionsDone() const;
    const std::string& getName() const { return name; }
    bool needsInit() const { return notInitialised || manager == nullptr; }
    const TextureSlot* getOutputSlot() const { return &targets[0]; }
    bool hasRendered() const { return rendered; }
    bool isUpdated() const { return updated; }
    /// The class name as log lines give it ("class MyPostEffect").
    virtual const char* className() const { return "class MyPostEffect"; }

    // ---- fields (in the order of the effect's record)
    bool fades = false;
    std::string fxName = "effect.fx";
    std::string name = "Unnamed_PostEffect";
    /// The loaded shader effect, owned by the wrapper's effect list; null while it cannot render.
    platform::gpu::DeviceEffect* effect = nullptr;
    D3D* d3d = nullptr;
    Engine* engine = nullptr;
    APIGlobals* globals = nullptr;
    /// Output target, second target, extra target 1, extra target 2.
    std::array<TextureSlot, 4> targets{};
    std::array<platform::gpu::Ref<platform::gpu::Surface>, 4> targetSurfaces{};
    MyPostEffectManager* manager = nullptr;
    platform::gpu::EffectHandle technique = 0;
    platform::gpu::EffectHandle timeHandle = 0;
    double time = 0.0;
    platform::gpu::EffectHandle vec1Handle = 0;
    TweenVec4 vec1;
    platform::gpu::EffectHandle vec2Handle = 0;
    TweenVec4 vec2;
    platform::gpu::EffectHandle float1Handle = 0;
    TweenFloat float1;
    platform::gpu::EffectHandle float2Handle = 0;
    TweenFloat float2;
    platform::gpu::EffectHandle srcHandle = 0;
    platform::gpu::EffectHandle orgHandle = 0;
    platform::gpu::EffectHandle extraHandle = 0;
    TweenVec2 scaling;
    bool divideScaling = false;
    bool notInitialised = true;
    bool wasInitialised = false;
    bool makeOriginal = false;
    bool rendered = false;
    bool updated = false;
    bool extra1 = false;
    bool extra2 = false;
    float fadeFrom = 1.f;
    float fadeTo = 1.f;
    double fadeSeconds = 0.0;
    int number = 0;
    int actualRender = 0;

protected:
    /// The copy: parameters, transitions and flags of other; no targets, no handles, not
    /// initialised, updated.
    MyPostEffect(const MyPostEffect& other);
    /// "<method>   <text>" on channel 7.
    static void log(const char* method, const std::string& text);
    /// CLASS " NR." NUMBER.
    std::string tag() const;
    /// The back buffer's size now (1024 x 768 without a device service).
    static platform::Vec2 backBufferSize();

private:
    /// float1 from `from` to `to` over fadeSeconds (at once for 0 seconds); only when it fades.
    void fadeBetween(float from, float to);
    void releaseTargets();
    /// The source, original, time and the four parameters onto the shader effect.
    void bindParameters(const TextureSlot* src, const TextureSlot* org);
    /// Pass i's change of the quad and the accumulated scale; true when the quad changed.
    bool scalePass(unsigned i, PostQuad& quad, float& scaleX, float& scaleY) const;
    /// Before a render: the pixels of a w x h target the passes will draw, starting from quad and
    /// the scale (with a small margin, clipped to the target). A target of the chain that the
    /// passes would read outside the area its last pass cleared is completed (completePostTarget).
    platform::Rect prepareArea(const PostQuad& quad, float scaleX, float scaleY, int w, int h);
    /// Copies the output target into the second target (the render target is left changed);
    /// false when there is no second target or no sprite to copy with.
    bool copyOutputToSecondTarget();
    void convertPixelsToTexels(platform::gpu::ShaderEffect& fx, float w, float h);
};

/// A pass clears and draws only the part of its target that it writes (and a small margin): the
/// rest keeps older pixels, which no pass of the chain reads. A reader that would see the whole
/// target calls this first: the slot's target then holds the clear colour outside that part, as
/// if the pass had cleared all of it. Nothing for other textures. Main thread.
void completePostTarget(const TextureSlot* slot);
/// Whether every pass clears its whole target instead (for comparisons; off unless set); returns
/// what it was. The pixels shown are the same either way.
bool setWholeTargetClears(bool on);

/// Reads the key name's first child's value i of node as a float (fallback when missing).
float postEffectFloat(const Node* node, const char* key, int i, float fallback);
/// The first child of that exact name, or null.
const Node* postEffectKey(const Node* node, const char* key);
