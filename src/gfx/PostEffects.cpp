/*
 * Turns node keys and setter calls into shader parameter values. The base constructor runs first,
 * then each effect lays its own keys over the result; setters convert pixels the same way and pass
 * on a duration in seconds. The mouse followers share one base class, whose update reads the
 * position through a replaceable function.
 */
#include "gfx/PostEffects.h"

#include "core/DInput.h"
#include "core/InputState.h"
#include "core/Node.h"

using platform::Vec2;
using platform::Vec4;

namespace {

// Null selects the input service.
MousePositionReader gMouseReader = nullptr;

Vec2 inputServiceMouse() {
    // Without an input service the mouse counts as being at (0, 0).
    if (!DInput::exists())
        return {0.f, 0.f};
    return DInput::getInstance()->getMouse()->getPosition();
}

} // namespace

Vec2 postEffectMousePosition() {
    return gMouseReader ? gMouseReader() : inputServiceMouse();
}

void setPostEffectMouseReader(MousePositionReader reader) {
    gMouseReader = reader;
}

// ---- the four single-value effects -------------------------------------------------------------

MyPE_Saturate::MyPE_Saturate(const Node* node) : MyPostEffect(node) {
    // The escape writes a single byte, so the key does not depend on the source file's encoding.
    // The value left by the base constructor is handed in as the fallback.
    float1.rest(postEffectFloat(node, "S\xC4TTIGUNG", 0, float1.current)); // SÄTTIGUNG
}
std::unique_ptr<MyPostEffect> MyPE_Saturate::clone() const {
    // The copy constructor is protected, so std::make_unique could not call it.
    return std::unique_ptr<MyPostEffect>(new MyPE_Saturate(*this));
}

MyPE_Bright::MyPE_Bright(const Node* node) : MyPostEffect(node) {
    float1.rest(postEffectFloat(node, "LUMINANCE", 0, float1.current));
}
std::unique_ptr<MyPostEffect> MyPE_Bright::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPE_Bright(*this));
}

MyPE_BlurBloom::MyPE_BlurBloom(const Node* node) : MyPostEffect(node) {
    float1.rest(postEffectFloat(node, "BLOOM", 0, float1.current));
}
std::unique_ptr<MyPostEffect> MyPE_BlurBloom::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPE_BlurBloom(*this));
}

MyPE_BloomCombine::MyPE_BloomCombine(const Node* node) : MyPostEffect(node) {
    float1.rest(postEffectFloat(node, "BLOOM", 0, float1.current));
    float2.rest(postEffectFloat(node, "ORG_IMAGE_FAKTOR", 0, float2.current));
}
std::unique_ptr<MyPostEffect> MyPE_BloomCombine::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPE_BloomCombine(*this));
}
// Without this override a copy would be a plain MyPE_BloomCombine and report that class name.
std::unique_ptr<MyPostEffect> MyPE_BloomCombine2::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPE_BloomCombine2(*this));
}

// ---- wobble ------------------------------------------------------------------------------------

MyPE_Wobble::MyPE_Wobble(const Node* node) : MyPostEffect(node) {
    // 8 pixels on a back buffer 1024 wide become 0.0078125. A missing key leaves the base value.
    if (const Node* k = postEffectKey(node, "AMPLITUDE"))
        float1.rest(k->getFloat(0, 0.f) / backBufferSize().x);
    if (const Node* k = postEffectKey(node, "SPEED_TILING"))
        vec1.rest({k->getFloat(0, 0.f), k->getFloat(1, 0.f), k->getFloat(2, 0.f), k->getFloat(3, 0.f)});
}
std::unique_ptr<MyPostEffect> MyPE_Wobble::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPE_Wobble(*this));
}
void MyPE_Wobble::setAmplitude(float pixels, double seconds) {
    setParamF_1(pixels / backBufferSize().x, seconds);
}

// ---- mouse followers ---------------------------------------------------------------------------

MyPE_MouseFollower::MyPE_MouseFollower(const Node* node, const char* paramsKey) : MyPostEffect(node) {
    const Vec2 size = backBufferSize();
    if (const Node* k = postEffectKey(node, "MOUSE_PARAMS"))
        vec2.rest({k->getFloat(0, 0.f) / size.x, k->getFloat(1, 0.f) / size.y, 0.f, 0.f});
    // Goes through setParams so that file values and later calls are converted alike.
    if (const Node* k = postEffectKey(node, paramsKey))
        setParams({k->getFloat(0, 0.f), k->getFloat(1, 0.f), k->getFloat(2, 0.f), k->getFloat(3, 0.f)}, 0.0);
}

void MyPE_MouseFollower::setParams(const Vec4& p, double seconds) {
    // The first value is not used: the first component is always the aspect ratio.
    const Vec2 size = backBufferSize();
    // On 800 by 600, (9, 40, 2, 3) becomes (0.75, 0.05, 2, 3). The second value is divided by the
    // width, not the height, and getParams must match that.
    setParamV4_1({size.y / size.x, p.y / size.x, p.z, p.w}, seconds);
}

Vec4 MyPE_MouseFollower::getParams() const {
    // Only the second component is converted back; the first stays the aspect ratio. setParams
    // ignores it, so the result can be passed in again.
    Vec4 v = vec1.current;
    v.y *= backBufferSize().x;
    return v;
}

// Lasts only until the next update that follows the mouse, which overwrites vec2.
void MyPE_MouseFollower::setMousePos(float x, float y, double seconds) {
    const Vec2 size = backBufferSize();
    setParamV4_2({x / size.x, y / size.y, 0.f, 0.f}, seconds);
}

void MyPE_MouseFollower::update(const double& seconds) {
    // The base goes first so that the mouse position has the last word on vec2.
    MyPostEffect::update(seconds);
    if (notInitialised || !manager)
        return;
    const Vec2 mouse = postEffectMousePosition();
    const Vec2 size = backBufferSize();
    vec2.rest({mouse.x / size.x, mouse.y / size.y, 0.f, 0.f});
}

std::unique_ptr<MyPostEffect> MyPE_Light::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPE_Light(*this));
}
std::unique_ptr<MyPostEffect> MyPE_Lupe::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPE_Lupe(*this));
}

MyPE_BlurPart::MyPE_BlurPart(const Node* node) : MyPE_MouseFollower(node, "BLUR_PARAMS") {
    // Stored as the file gives it, whereas setParamF_1Pixels divides by the width.
    float1.rest(postEffectFloat(node, "PARAM_F_1", 0, float1.current));
}
std::unique_ptr<MyPostEffect> MyPE_BlurPart::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPE_BlurPart(*this));
}
void MyPE_BlurPart::setParamF_1Pixels(float pixels, double seconds) {
    setParamF_1(pixels / backBufferSize().x, seconds);
}
