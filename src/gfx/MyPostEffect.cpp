// The post-effect pass. Sections: the part of a target a pass writes | transitions | construction |
// init | render | update and fades.
#include "gfx/MyPostEffect.h"

#include "core/Engine.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "gfx/D3D.h"
#include "gfx/EffectList.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/PassFacts.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Sprite.h"
#include "platform/gpu/effect/PassAnalysis.h"
#include "platform/gpu/effectbind/DeviceEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace gpu = platform::gpu;
using platform::Vec2;
using platform::Vec4;

namespace {

// Counts every effect constructed or copied, so that log lines can tell copies with the same name
// apart.
int gEffectCounter = 0;

float lerpValue(float a, float b, float t) {
    return a + (b - a) * t;
}
Vec4 lerpValue(const Vec4& a, const Vec4& b, float t) {
    return {lerpValue(a.x, b.x, t), lerpValue(a.y, b.y, t), lerpValue(a.z, b.z, t), lerpValue(a.w, b.w, t)};
}
Vec2 lerpValue(const Vec2& a, const Vec2& b, float t) {
    return {lerpValue(a.x, b.x, t), lerpValue(a.y, b.y, t)};
}

// The fallback applies both when the key is missing and when it has no value at position i; any
// number other than 0 means true.
bool keyBool(const Node* key, int i, bool fallback) {
    return key ? key->getInt(i, fallback ? 1 : 0) != 0 : fallback;
}

/// Where a render and a pass-by of the step start: it has not rendered this frame yet, and its
/// effect's technique is selected. The effect, or null when the step cannot render now.
gpu::ShaderEffect* startStep(MyPostEffect& step) {
    // The flag is cleared before the check, so a step that cannot render is left marked as not
    // rendered. A combination relies on that to cancel itself.
    step.rendered = false;
    if (!step.canRender())
        return nullptr;
    gpu::ShaderEffect& se = step.effect->effect();
    se.setTechnique(step.technique);
    return &se;
}

// ---- the part of a target a pass writes --------------------------------------------------------

/// Targets of the chain that their last pass cleared and drew in part only: inside `kept` they
/// hold what a clear of the whole target and that pass would have left, outside it older pixels
/// (or none yet). By texture serial. Main thread.
struct PartTarget {
    gpu::Texture* texture = nullptr;
    platform::Rect kept;
};
// The entries hold plain pointers to textures owned by the effects. An effect must remove its
// entry before it lets the texture go, as releaseTargets does.
std::map<std::uint64_t, PartTarget>& partTargets() {
    static std::map<std::uint64_t, PartTarget> targets;
    return targets;
}

/// The clear colour of every pass's target.
constexpr platform::Color kPassClear = 0xFF000000u;
/// Pixels cleared around the area a pass draws: the bilinear neighbours and rounding of a reader
/// that keeps to that area fall inside.
constexpr int kClearMargin = 2;

// An empty inner rectangle is contained in anything, so a pass that samples nothing of a texture
// does not force it to be completed.
bool contains(const platform::Rect& outer, const platform::Rect& inner) {
    return inner.empty() || (outer.left <= inner.left && outer.top <= inner.top &&
                             outer.right >= inner.right && outer.bottom >= inner.bottom);
}

// An empty rectangle adds nothing. Callers can therefore start from a default one without its zero
// corner pulling the result towards the origin.
platform::Rect unite(const platform::Rect& a, const platform::Rect& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

/// The pixels of a w x h target that a draw of the quad may set, with kClearMargin around them.
platform::Rect quadArea(const PostQuad& quad, int w, int h) {
    // For a 100 pixel wide target, a quad from x = -0.5 to 49.5 gives left = -1 - 2, clamped to 0,
    // and right = 50 + 1 + 2 = 53. A coordinate that is not finite has no usable bounds, so the
    // whole target is taken.
    float x0 = quad[0].x, x1 = quad[0].x, y0 = quad[0].y, y1 = quad[0].y;
    for (const PostVertex& v : quad) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            return {0, 0, w, h};
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    // The clamp works on doubles before the conversion, because converting a value outside the
    // range of int would be undefined.
    auto clampTo = [](double v, int size) { return int(std::clamp(v, 0.0, double(size))); };
    return {clampTo(std::floor(x0) - kClearMargin, w), clampTo(std::floor(y0) - kClearMargin, h),
            clampTo(std::ceil(x1) + 1 + kClearMargin, w), clampTo(std::ceil(y1) + 1 + kClearMargin, h)};
}

/// The texture coordinates a draw of the quad interpolates over its pixels (u0, v0, u1, v1),
/// widened for the rounding of the interpolation.
std::array<gpu::TexCoordRange, 4> quadCoordinates(const PostQuad& quad) {
    std::array<gpu::TexCoordRange, 4> out;
    for (std::size_t k = 0; k < 4; ++k) {
        auto at = [k](const PostVertex& v) {
            return double(k == 0 ? v.tu0 : k == 1 ? v.tv0 : k == 2 ? v.tu1 : v.tv1);
        };
        double lo = at(quad[0]), hi = lo;
        for (const PostVertex& v : quad) {
            lo = std::min(lo, at(v));
            hi = std::max(hi, at(v));
        }
        // For coordinates from 0 to 1 the slack is 0.000011 on each side. The fixed part keeps a
        // range open even when all four vertices share one coordinate.
        const double slack = (hi - lo) * 1e-5 + 1e-6;
        out[k] = {lo - slack, hi + slack};
    }
    return out;
}

// While this is set, render clears its whole target every time and records no partly drawn
// targets.
bool gWholeTargetClears = false;

/// completePostTarget for the texture of that serial.
void completePart(std::uint64_t serial) {
    auto& targets = partTargets();
    const auto found = targets.find(serial);
    if (found == targets.end())
        return;
    // This is a copy because the erase destroys the entry. Erasing before anything can fail also
    // guarantees that a loop over the remaining entries comes to an end.
    const PartTarget part = found->second;
    targets.erase(found);
    gpu::Device* device = D3D::existingDevice();
    gpu::Ref<gpu::Surface> surface;
    if (!device || FAILED(part.texture->surfaceLevel(0, surface.put())) || !surface)
        return;
    // What lies outside the kept area: the rows above and below it, the columns left and right.
    const int w = surface->width(), h = surface->height();
    const platform::Rect& k = part.kept;
    // The strips do not overlap. With a 100 x 50 target and a kept area of (0, 0, 53, 28), the top
    // and left strips are empty and the clear covers (0, 28, 100, 50) and (53, 0, 100, 28).
    const platform::Rect strips[4] = {
        {0, 0, w, k.top}, {0, k.bottom, w, h}, {0, k.top, k.left, k.bottom}, {k.right, k.top, w, k.bottom}};
    std::vector<platform::Rect> rects;
    for (const platform::Rect& r : strips)
        if (!r.empty())
            rects.push_back(r);
    // This return is needed: a clear with a count of 0 means the whole target and would wipe the
    // kept area as well.
    if (rects.empty())
        return;
    // The current target is put back afterwards, so this can run between the steps of a frame.
    gpu::Ref<gpu::Surface> previous;
    device->getRenderTarget(0, previous.put());
    device->setRenderTarget(0, surface.get());
    device->clear(std::uint32_t(rects.size()), rects.data(), gpu::kClearTarget, kPassClear, 1.f, 0);
    device->setRenderTarget(0, previous.get());
}

} // namespace

// Returns the previous setting, so that a caller can restore it.
bool setWholeTargetClears(bool on) {
    return std::exchange(gWholeTargetClears, on);
}

// Call this before reading a chain image beyond the area its last pass drew. For a null or empty
// slot, or a target that is already complete, it does nothing.
void completePostTarget(const TextureSlot* slot) {
    if (slot && *slot)
        completePart((*slot)->serial());
}

// ---- transitions -------------------------------------------------------------------------------

template <class T> void ParamTween<T>::moveTo(const T& v, double seconds) {
    // The new transition starts at the value reached so far, so redirecting one that is still
    // running causes no jump. A length of zero or less sets the value at once.
    if (seconds > 0.0) {
        from = current;
        target = v;
        elapsed = 0.0;
        duration = seconds;
    } else {
        rest(v);
    }
}

template <class T> void ParamTween<T>::update(double seconds) {
    elapsed += seconds;
    // A transition of no length is at its end (and t would divide by zero).
    if ((elapsed > duration && clamp) || duration <= 0.0) {
        current = target;
        return;
    }
    // With from 0, target 1, a duration of 2 s and exponent 2, after 1 s t is 0.5, the power makes
    // it 0.25, and current is 0.25. Without clamp, t keeps growing past 1 and the value runs on
    // beyond the target.
    double t = elapsed / duration;
    if (exponent != 1.0)
        t = std::pow(t, exponent);
    current = lerpValue(from, target, float(t));
}

// The member templates are defined in this file, so each type used elsewhere has to be
// instantiated here or it will not link.
template struct ParamTween<float>;
template struct ParamTween<Vec4>;
template struct ParamTween<Vec2>;

// The vertices are in triangle strip order: top left, top right, bottom left, bottom right.
// scalePass depends on it, treating 1 and 3 as the right edge and 2 and 3 as the bottom edge. The
// shift by half a pixel puts texel centres on pixel centres, as Direct3D 9 needs for an exact
// copy; a width of 100 spans -0.5 to 99.5.
PostQuad unitQuad(float w, float h) {
    PostQuad q;
    q[0].x = -0.5f;
    q[0].y = -0.5f;
    q[1].x = w - 0.5f;
    q[1].y = -0.5f;
    q[2].x = -0.5f;
    q[2].y = h - 0.5f;
    q[3].x = w - 0.5f;
    q[3].y = h - 0.5f;
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        q[std::size_t(i)].tu0 = q[std::size_t(i)].tu1 = uv[i][0];
        q[std::size_t(i)].tv0 = q[std::size_t(i)].tv1 = uv[i][1];
    }
    return q;
}

// The discard lock hands out fresh memory, so draws already queued keep the quad they were issued
// with. That lets render change the quad between two passes. The copy is cut to the buffer's
// length if that is shorter.
bool uploadQuad(gpu::VertexBuffer* buffer, const PostQuad& quad) {
    static_assert(sizeof(PostQuad) == kPostQuadBytes);
    void* data = nullptr;
    if (!buffer || FAILED(buffer->lock(0, 0, &data, gpu::kLockDiscard)) || !data)
        return false;
    std::memcpy(data, quad.data(), std::min<std::size_t>(kPostQuadBytes, buffer->length()));
    buffer->unlock();
    return true;
}

const Node* postEffectKey(const Node* node, const char* key) {
    return node ? node->getChild(0, key) : nullptr;
}

float postEffectFloat(const Node* node, const char* key, int i, float fallback) {
    const Node* k = postEffectKey(node, key);
    return k ? k->getFloat(i, fallback) : fallback;
}

// ---- construction ------------------------------------------------------------------------------

void MyPostEffect::log(const char* method, const std::string& text) {
    logMethod(7, 2, method, text);
}

std::string MyPostEffect::tag() const {
    return std::string(className()) + " NR." + std::to_string(number);
}

Vec2 MyPostEffect::backBufferSize() {
    const D3D* d = D3D::existing();
    if (!d)
        return {1024.f, 768.f};
    return {float(d->getWidth()), float(d->getHeight())};
}

MyPostEffect::MyPostEffect(const Node* node) {
    number = ++gEffectCounter;
    vec1.rest({});
    vec2.rest({});
    float1.rest(0.f);
    float2.rest(0.f);
    scaling.rest({1.f, 1.f});
    d3d = D3D::existing();
    engine = existingHub();
    globals = engine ? engine->getAPIGlobals() : nullptr;
    // Registration comes before the return for a null node, so effects built without settings also
    // hear of device loss. The destructor undoes it.
    if (d3d)
        d3d->addResetObjekt(this);
    if (!node)
        return;
    if (const Node* k = postEffectKey(node, "NAME"))
        name = k->getText(0, name);
    if (const Node* k = postEffectKey(node, "FX_NAME"))
        fxName = k->getText(0, fxName);
    extra1 = keyBool(postEffectKey(node, "EXTRA1"), 0, extra1);
    extra2 = keyBool(postEffectKey(node, "EXTRA2"), 0, extra2);
    if (const Node* k = postEffectKey(node, "ACTUAL_RENDER"))
        actualRender = k->getInt(0, actualRender);
    makeOriginal = keyBool(postEffectKey(node, "MAKE_ORIGINAL"), 0, makeOriginal);
    // "SCALING" has to be read before "SCALING_END", which uses the current value both as its
    // starting point and as the fallback for a missing end value.
    if (const Node* k = postEffectKey(node, "SCALING"))
        scaling.rest({k->getFloat(0, 1.f), k->getFloat(1, 1.f)});
    if (const Node* k = postEffectKey(node, "SCALING_END")) {
        // From and current keep the "SCALING" value; the transition runs towards the end value.
        scaling.target = {k->getFloat(0, scaling.current.x), k->getFloat(1, scaling.current.y)};
        const double seconds = k->getDouble(2, 0.0);
        scaling.elapsed = 0.0;
        scaling.duration = seconds;
        // With a length of 0 only the clock values are set here; current still holds the "SCALING"
        // value until the next update.
        if (seconds == 0.0)
            scaling.elapsed = scaling.duration = TweenVec2::kRest;
        if (k->getValueCount() > 3)
            divideScaling = k->getInt(3, 0) != 0;
    }
    // This only stores the range and length of the fade. float1 starts to move when fadeIn or
    // fadeOut is called and until then keeps the value of "PARAM_F_1".
    if (const Node* k = postEffectKey(node, "ALPHA_BLENDING")) {
        fades = true;
        fadeFrom = k->getFloat(0, fadeFrom);
        fadeTo = k->getFloat(1, fadeTo);
        fadeSeconds = k->getDouble(2, fadeSeconds);
    }
    if (const Node* k = postEffectKey(node, "PARAM_V4_1"))
        vec1.rest({k->getFloat(0, 0.f), k->getFloat(1, 0.f), k->getFloat(2, 0.f), k->getFloat(3, 0.f)});
    if (const Node* k = postEffectKey(node, "PARAM_V4_2"))
        vec2.rest({k->getFloat(0, 0.f), k->getFloat(1, 0.f), k->getFloat(2, 0.f), k->getFloat(3, 0.f)});
    float1.rest(postEffectFloat(node, "PARAM_F_1", 0, 0.f));
    float2.rest(postEffectFloat(node, "PARAM_F_2", 0, 0.f));
}

// The copy shares the effect but gets no render targets, parameter handles or technique, so it
// cannot render until its own init has run. updated starts as true, so a copy need not wait for
// its first update.
MyPostEffect::MyPostEffect(const MyPostEffect& other)
    : ResetObjekt(other), fades(other.fades), fxName(other.fxName), name(other.name), effect(other.effect),
      d3d(other.d3d), engine(other.engine), globals(other.globals), manager(other.manager), time(other.time),
      vec1(other.vec1), vec2(other.vec2), float1(other.float1), float2(other.float2), scaling(other.scaling),
      divideScaling(other.divideScaling), makeOriginal(other.makeOriginal), rendered(other.rendered),
      updated(true), extra1(other.extra1), extra2(other.extra2), fadeFrom(other.fadeFrom),
      fadeTo(other.fadeTo), fadeSeconds(other.fadeSeconds), actualRender(other.actualRender) {
    number = ++gEffectCounter;
    if (d3d)
        d3d->addResetObjekt(this);
    // The name is taken from other because a virtual call on the object under construction would
    // still give the base class.
    log("MyPostEffect::MyPostEffect",
        std::string(other.className()) + " NR." + std::to_string(number) + " copied");
}

MyPostEffect::~MyPostEffect() {
    releaseTargets();
    notInitialised = true;
    log("MyPostEffect::onLostDevice", "class MyPostEffect NR." + std::to_string(number) + " onLostDevice()");
    // An effect may outlive the device wrapper, and the stored pointer would then be stale, so
    // existence is checked before unregistering.
    if (d3d && D3D::exists())
        d3d->removeResetObjekt(this);
    log("MyPostEffect::~MyPostEffect", "class MyPostEffect NR." + std::to_string(number) + " deleted");
}

std::unique_ptr<MyPostEffect> MyPostEffect::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPostEffect(*this));
}

// The record of the partly drawn target goes first, while the serial can still be read from the
// texture. Only the first target is ever recorded there.
void MyPostEffect::releaseTargets() {
    if (targets[0])
        partTargets().erase(targets[0]->serial());
    for (auto& s : targetSurfaces)
        s.reset();
    for (auto& t : targets)
        t.reset();
}

// The targets are in the default pool, and Direct3D 9 refuses a reset while such resources exist.
// wasInitialised stays set, which is how onReset knows that it must build them again.
void MyPostEffect::onLostDevice() {
    releaseTargets();
    notInitialised = true;
    log("MyPostEffect::onLostDevice", tag() + " onLostDevice()");
}

void MyPostEffect::onReset() {
    log("MyPostEffect::onReset", tag() + " onReset()");
    if (wasInitialised)
        init();
}

// ---- init --------------------------------------------------------------------------------------

void MyPostEffect::init() {
    log("MyPostEffect::init", tag() + " init()");
    // Cleared first and set again only at the very end, so every early return below leaves an
    // effect for which canRender is false.
    effect = nullptr;
    Effect* wrapper = nullptr;
    if (d3d && d3d->getEffectList() && d3d->getDevice()) {
        wrapper = d3d->getEffectList()->getEffect(&fxName, nullptr, resourceArchive());
    }
    if (!wrapper || !wrapper->effect) {
        log("MyPostEffect::init", "Kein Effekt vorhanden:  " + fxName);
        return;
    }
    gpu::DeviceEffect* fx = wrapper->effect.get();
    gpu::ShaderEffect& se = fx->effect();
    // A name the effect file does not declare gives a zero handle, which bindParameters skips, so
    // an effect need not use every parameter.
    srcHandle = se.parameterByName("g_Textur_SRC");
    orgHandle = se.parameterByName("g_Textur_ORG");
    extraHandle = se.parameterByName("g_Textur_EXTRA");
    technique = se.techniqueByName("RenderPost");
    vec1Handle = se.parameterByName("g_Vec4_Param1");
    vec2Handle = se.parameterByName("g_Vec4_Param2");
    float1Handle = se.parameterByName("g_Float_Param1");
    float2Handle = se.parameterByName("g_Float_Param2");
    timeHandle = se.parameterByName("g_time");

    // Targets of an earlier init are let go first, so a repeated init never piles them up.
    releaseTargets();
    const Vec2 size = backBufferSize();
    gpu::Device* device = d3d->getDevice();
    // Target 0 receives the step's image and target 1 the copy made by copyOutputToSecondTarget;
    // the other two exist only on request.
    const bool wanted[4] = {true, true, extra1, extra2};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!wanted[i])
            continue;
        if (FAILED(device->createTexture(std::uint32_t(size.x), std::uint32_t(size.y), 1,
                                         gpu::kUsageRenderTarget, gpu::Format::A8R8G8B8, gpu::Pool::Default,
                                         targets[i].put())) ||
            !targets[i]) {
            // Targets already created are released too, so a failure halfway leaves none behind.
            releaseTargets();
            log("MyPostEffect::init", "kein rendertarget erstellt:  " + fxName);
            return;
        }
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (targets[i])
            targets[i]->surfaceLevel(0, targetSurfaces[i].put());
    convertPixelsToTexels(se, size.x, size.y);
    effect = fx;
    notInitialised = false;
    wasInitialised = true;
}

// Fills parameters that hold offsets in texels from others that hold them in pixels. The
// annotation on a parameter names its source, whose pairs are divided by the target size: at 1024
// x 768, (4, 6) becomes (0.00390625, 0.0078125). The result depends on the size, so init repeats
// this after every reset. Parameters with no annotation, an unknown source or an unreadable value
// are left as they are.
void MyPostEffect::convertPixelsToTexels(gpu::ShaderEffect& se, float w, float h) {
    for (unsigned i = 0;; ++i) {
        const gpu::EffectHandle param = se.parameter(i);
        if (param == 0)
            break;
        const gpu::EffectHandle note = se.annotationByName(param, "ConvertPixelsToTexels");
        const char* text = nullptr;
        if (note == 0 || FAILED(se.getString(note, &text)) || !text)
            continue;
        const gpu::EffectHandle source = se.parameterByName(text);
        gpu::EffectParameterDesc desc;
        if (source == 0 || FAILED(se.parameterDesc(source, &desc)))
            continue;
        // One element per two floats: the pixel values are pairs (x, y).
        const unsigned count = desc.bytes / 8;
        if (count == 0)
            continue;
        std::vector<Vec4> values(count);
        if (FAILED(se.getVectorArray(source, values.data(), count)))
            continue;
        for (Vec4& v : values) {
            v.x /= w;
            v.y /= h;
        }
        se.setVectorArray(param, values.data(), count);
    }
}

// ---- render ------------------------------------------------------------------------------------

void MyPostEffect::render(PostQuad& quad, gpu::VertexBuffer* vertexBuffer, float& scaleX, float& scaleY,
                          const TextureSlot*& source) {
    // When the step cannot render, it returns before touching quad, scale or source, so the next
    // step carries on from the previous image.
    gpu::ShaderEffect* const started = startStep(*this);
    if (!started)
        return;
    gpu::ShaderEffect& se = *started;
    gpu::Device* device = d3d->getDevice();

    // The target has to be remembered before copyOutputToSecondTarget can run, because that leaves
    // its own target set.
    gpu::Ref<gpu::Surface> previous;
    device->getRenderTarget(0, previous.put());

    const TextureSlot* src = source ? source : manager->getPreviousOutputSlot();
    const TextureSlot* org = manager->getOriginalSlot();
    // An effect that stands in the chain twice reads, the second time, the image it drew the
    // first time. It cannot sample the target it is about to clear and draw into, so that image
    // is copied into its second target and read from there.
    if ((src == &targets[0] || org == &targets[0]) && copyOutputToSecondTarget()) {
        if (src == &targets[0])
            src = &targets[1];
        if (org == &targets[0])
            org = &targets[1];
    }
    // Binding comes before prepareArea, which looks at the textures the passes really hold.
    bindParameters(src, org);

    // The chain's last step draws straight onto the screen when the manager offers it.
    gpu::Surface* screen = manager->screenFor(this);
    gpu::Surface* target = screen ? screen : targetSurfaces[0].get();
    // This must happen before the target is set and cleared: it may first have to complete other
    // targets that the passes read.
    const platform::Rect area = prepareArea(quad, scaleX, scaleY, target->width(), target->height());
    device->setRenderTarget(0, target);
    device->beginScene();
    const platform::Rect whole{0, 0, target->width(), target->height()};
    if (screen || area == whole || gWholeTargetClears) {
        if (!screen)
            partTargets().erase(targets[0]->serial());
        device->clear(0, nullptr, gpu::kClearTarget | gpu::kClearZBuffer | gpu::kClearStencil, kPassClear,
                      1.f, 0);
    } else {
        // Outside the area the passes draw, the target keeps older pixels: no reader looks there
        // (prepareArea made sure), and one that does completes the target first.
        partTargets()[targets[0]->serial()] = PartTarget{targets[0].get(), area};
        device->clear(1, &area, gpu::kClearTarget | gpu::kClearZBuffer | gpu::kClearStencil, kPassClear, 1.f,
                      0);
    }

    unsigned passes = 0;
    if (SUCCEEDED(se.begin(&passes, 0))) {
        for (unsigned i = 0; i < passes; ++i) {
            se.beginPass(i);
            // The upload is skipped when nothing changed, which assumes that on entry the buffer
            // already holds this quad.
            if (scalePass(i, quad, scaleX, scaleY))
                uploadQuad(vertexBuffer, quad);
            device->setStreamSource(0, vertexBuffer, 0, sizeof(PostVertex));
            device->setFVF(kPostQuadFvf);
            device->drawPrimitive(gpu::PrimitiveType::TriangleStrip, 0, 2);
            se.endPass();
        }
        se.end();
    }
    // The queued draws hold what they sample; the effect itself keeps no image between frames.
    effect->unbindTextures();
    device->endScene();
    device->setRenderTarget(0, previous.get());
    previous.reset();

    // source points to the step's own target even when the image went to the screen; the target
    // then keeps its older content, and the manager is told so below.
    source = &targets[0];
    rendered = true;
    if (screen)
        manager->drewOnScreen();
}

// Goes through the passes without drawing, on copies of quad and scale, to find the area they will
// cover in total and what they will sample. Source textures that were drawn only in part are
// completed when a pass may read outside their kept area; with (0, 0, 53, 28) kept, a read up to x
// = 60 would do so. Returns the area to clear.
platform::Rect MyPostEffect::prepareArea(const PostQuad& quad, float scaleX, float scaleY, int w, int h) {
    gpu::ShaderEffect& se = effect->effect();
    PostQuad drawn = quad;
    platform::Rect area{};
    // Per texture that a pass drew in part: the texels the passes may read of it.
    std::map<std::uint64_t, platform::Rect> reads;
    bool readsAny = false;
    unsigned passes = 0;
    if (SUCCEEDED(se.begin(&passes, 0))) {
        for (unsigned i = 0; i < passes; ++i) {
            se.beginPass(i);
            scalePass(i, drawn, scaleX, scaleY);
            area = unite(area, quadArea(drawn, w, h));
            const std::shared_ptr<const gpu::PassState> pass = se.activePass();
            // A pass without a pixel program draws whatever the device's stage holds: any texture.
            if (!pass || !pass->program)
                readsAny = true;
            // readsAny is tested before pass is used, because pass may be null exactly when it is
            // set.
            for (std::size_t slot = 0; !readsAny && slot < pass->textures.size(); ++slot) {
                const std::uint64_t serial = pass->textures[slot].serial;
                if (serial != 0 && partTargets().count(serial))
                    reads[serial] = unite(reads[serial],
                                          postPassFacts().texelsSampled(*pass, slot, quadCoordinates(drawn)));
            }
            se.endPass();
        }
        se.end();
    }
    if (readsAny) {
        while (!partTargets().empty())
            completePart(partTargets().begin()->first);
        return area;
    }
    for (const auto& [serial, read] : reads) {
        const auto part = partTargets().find(serial);
        if (part != partTargets().end() && !contains(part->second.kept, read))
            completePart(serial);
    }
    return area;
}

// unseenMembers asks this ahead of render to predict which members will draw, so it must not
// change anything.
bool MyPostEffect::canRender() const {
    return effect && manager && !notInitialised && updated && d3d && d3d->getDevice() && targetSurfaces[0];
}

// The transitions are sent with their current values. ignoresSource uses the same binding, so it
// judges the passes with the values render would use.
void MyPostEffect::bindParameters(const TextureSlot* src, const TextureSlot* org) {
    gpu::ShaderEffect& se = effect->effect();
    if (srcHandle)
        effect->setTexture(srcHandle, src ? src->get() : nullptr);
    if (orgHandle)
        effect->setTexture(orgHandle, org ? org->get() : nullptr);
    if (timeHandle)
        se.setFloat(timeHandle, float(time));
    if (float1Handle)
        se.setFloat(float1Handle, float1.current);
    if (float2Handle)
        se.setFloat(float2Handle, float2.current);
    if (vec1Handle)
        se.setVector(vec1Handle, vec1.current);
    if (vec2Handle)
        se.setVector(vec2Handle, vec2.current);
}

// Applies one pass's scaling. The texture coordinates first take the old scale, the part of the
// source that holds the image; then the positions shrink or grow and the scale follows. At a width
// of 1024 and a factor of 0.5, the right edge moves from 1023.5 to 511.5 and scaleX becomes 0.5;
// the next pass then reads only up to tu0 = 0.5. The result says whether the quad must be uploaded
// again.
bool MyPostEffect::scalePass(unsigned i, PostQuad& quad, float& scaleX, float& scaleY) const {
    gpu::ShaderEffect& se = effect->effect();
    bool changed = false;
    if (quad[1].tu0 != scaleX || quad[3].tu0 != scaleX) {
        quad[1].tu0 = quad[3].tu0 = scaleX;
        changed = true;
    }
    if (quad[2].tv0 != scaleY || quad[3].tv0 != scaleY) {
        quad[2].tv0 = quad[3].tv0 = scaleY;
        changed = true;
    }
    float fx = 1.f, fy = 1.f;
    const gpu::EffectHandle pass = se.pass(technique, i);
    if (const gpu::EffectHandle a = se.annotationByName(pass, "fScaleX"))
        se.getFloat(a, &fx);
    if (const gpu::EffectHandle a = se.annotationByName(pass, "fScaleY"))
        se.getFloat(a, &fy);
    // Dividing lets a step undo an earlier reduction: a scaling of 0.5 gives the factor 2.
    if (divideScaling) {
        fx = fx / scaling.current.x;
        fy = fy / scaling.current.y;
    } else {
        fx = scaling.current.x * fx;
        fy = scaling.current.y * fy;
    }
    if (fx != 1.f) {
        // The half pixel is added before scaling and taken off afterwards, so the left edge stays
        // at -0.5 and the image keeps its corner.
        quad[1].x = (quad[1].x + 0.5f) * fx - 0.5f;
        quad[3].x = (quad[3].x + 0.5f) * fx - 0.5f;
        changed = true;
    }
    if (fy != 1.f) {
        quad[2].y = (quad[2].y + 0.5f) * fy - 0.5f;
        quad[3].y = (quad[3].y + 0.5f) * fy - 0.5f;
        changed = true;
    }
    scaleX *= fx;
    scaleY *= fy;
    return changed;
}

// Binds everything as render would and walks the passes without drawing. The answer is true only
// if no pass lets a slot holding the source influence its colour. Whatever cannot be determined
// gives false, so that the member before it is drawn.
bool MyPostEffect::ignoresSource(const TextureSlot* src) {
    if (!canRender() || !src || !*src)
        return false;
    const gpu::TextureView source = gpu::DeviceTextureSampler(src->get()).textureView();
    if (!source.valid())
        return false;
    gpu::ShaderEffect& se = effect->effect();
    se.setTechnique(technique);
    bindParameters(src, manager->getOriginalSlot());
    bool blind = true;
    unsigned passes = 0;
    if (SUCCEEDED(se.begin(&passes, 0))) {
        for (unsigned i = 0; i < passes && blind; ++i) {
            se.beginPass(i);
            const std::shared_ptr<const gpu::PassState> pass = se.activePass();
            // A pass without a pixel program draws whatever the device's stage holds.
            if (!pass || !pass->program) {
                blind = false;
            } else {
                const std::uint64_t shaping = postPassFacts().shapingColour(*pass);
                // Slots are compared by their pixel memory, so the source also counts when it is
                // bound as the original. The mask has 64 bits, and slots from 63 upwards share the
                // last one.
                for (std::size_t slot = 0; slot < pass->textures.size(); ++slot)
                    if (pass->textures[slot].argb == source.argb &&
                        (shaping & (std::uint64_t(1) << std::min<std::size_t>(slot, 63))) != 0)
                        blind = false;
            }
            se.endPass();
        }
        se.end();
    } else {
        blind = false;
    }
    effect->unbindTextures();
    return blind;
}

void MyPostEffect::passBy(PostQuad& quad, gpu::VertexBuffer* vertexBuffer, float& scaleX, float& scaleY,
                          const TextureSlot*& source) {
    gpu::ShaderEffect* const se = startStep(*this);
    if (!se)
        return;
    bool changed = false;
    unsigned passes = 0;
    if (SUCCEEDED(se->begin(&passes, 0))) {
        // scalePass stands before the "or" on purpose: it has to run for every pass, and the other
        // order would skip it once changed is true.
        for (unsigned i = 0; i < passes; ++i)
            changed = scalePass(i, quad, scaleX, scaleY) || changed;
        se->end();
    }
    // One upload after all passes is enough, since nothing is drawn in between.
    if (changed)
        uploadQuad(vertexBuffer, quad);
    // The step reports success and hands on its target although that holds an older image. This is
    // right only when unseenMembers has found that nobody will see it.
    source = &targets[0];
    rendered = true;
}

// Leaves the second target set as render target and does not restore the old one; render sets its
// own afterwards.
bool MyPostEffect::copyOutputToSecondTarget() {
    Sprite* sprite = d3d ? d3d->getSprite() : nullptr;
    gpu::Device* device = d3d ? d3d->getDevice() : nullptr;
    if (!sprite || !device || !targets[0] || !targetSurfaces[1])
        return false;
    // The copy reads the whole target.
    completePostTarget(&targets[0]);
    const Vec2 size = backBufferSize();
    const platform::Rect rect{0, 0, int(size.x), int(size.y)};
    device->setRenderTarget(0, targetSurfaces[1].get());
    device->beginScene();
    // Without blending, at the same size: the pixels as they are.
    if (sprite->begin(0)) {
        sprite->drawInRect(targets[0].get(), &rect, &rect, spriteFit::kStretch, spriteFit::kStretch,
                           0xFFFFFFFFu);
        sprite->end();
    }
    device->endScene();
    return true;
}

// ---- update and fades --------------------------------------------------------------------------

void MyPostEffect::update(const double& seconds) {
    time += seconds;
    vec1.update(seconds);
    vec2.update(seconds);
    float1.update(seconds);
    float2.update(seconds);
    scaling.update(seconds);
    updated = true;
}

void MyPostEffect::fadeIn() {
    fadeBetween(fadeFrom, fadeTo);
}

void MyPostEffect::fadeOut() {
    fadeBetween(fadeTo, fadeFrom);
}

// Unlike moveTo, this jumps to the start value even in the middle of another fade. With a length
// of 0, current holds the start value until the next update brings it to the end.
void MyPostEffect::fadeBetween(float from, float to) {
    if (!fades)
        return;
    float1.from = float1.current = from;
    float1.target = to;
    float1.elapsed = 0.0;
    float1.duration = fadeSeconds;
    if (fadeSeconds == 0.0)
        float1.elapsed = float1.duration = TweenFloat::kRest;
}

// True once the fade has finished at 0, not while it is running. An effect without
// "ALPHA_BLENDING" gives false.
bool MyPostEffect::isFading() const {
    return fades && float1.done() && float1.target == 0.f;
}

void MyPostEffect::setScaling(float x, float y, bool divide, double seconds) {
    divideScaling = divide;
    scaling.moveTo({x, y}, seconds);
}

// Plays the last transition again from its start; target and duration stay as they were.
void MyPostEffect::restartScaling() {
    scaling.current = scaling.from;
    scaling.elapsed = 0.0;
}

bool MyPostEffect::areTransitionsDone() const {
    return vec1.done() && vec2.done() && float1.done() && float2.done() && scaling.done();
}
