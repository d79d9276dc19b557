#pragma once
// The nine post effects: each reads its own keys from its node of the post-effects file on top of
// the base keys and turns them into values of the four shader parameters (lengths in pixels become
// fractions of the back buffer, taken when the constructor or setter runs), and copies itself into
// its own class. The light, the magnifier and the partial blur move "g_Vec4_Param2" to the mouse
// on every update once they are initialised and in a chain. Main thread only.
#include "gfx/MyPostEffect.h"

/// The mouse position the mouse-following effects read, in back-buffer pixels. One place to
/// switch the source: the input service's mouse by default.
platform::Vec2 postEffectMousePosition();
/// Replaces the source of postEffectMousePosition (null: the input service again).
using MousePositionReader = platform::Vec2 (*)();
void setPostEffectMouseReader(MousePositionReader reader);

/// "SÄTTIGUNG": float1.
class MyPE_Saturate : public MyPostEffect {
public:
    explicit MyPE_Saturate(const Node* node);
    std::unique_ptr<MyPostEffect> clone() const override;
    const char* className() const override { return "class MyPE_Saturate"; }
    void setSaturation(float v, double seconds = 0.0) { setParamF_1(v, seconds); }

protected:
    MyPE_Saturate(const MyPE_Saturate&) = default;
};

/// "LUMINANCE": float1.
class MyPE_Bright : public MyPostEffect {
public:
    explicit MyPE_Bright(const Node* node);
    std::unique_ptr<MyPostEffect> clone() const override;
    const char* className() const override { return "class MyPE_Bright"; }
    void setLuminance(float v, double seconds = 0.0) { setParamF_1(v, seconds); }

protected:
    MyPE_Bright(const MyPE_Bright&) = default;
};

/// "BLOOM": float1.
class MyPE_BlurBloom : public MyPostEffect {
public:
    explicit MyPE_BlurBloom(const Node* node);
    std::unique_ptr<MyPostEffect> clone() const override;
    const char* className() const override { return "class MyPE_BlurBloom"; }
    void setBloom(float v, double seconds = 0.0) { setParamF_1(v, seconds); }

protected:
    MyPE_BlurBloom(const MyPE_BlurBloom&) = default;
};

/// "BLOOM": float1; "ORG_IMAGE_FAKTOR": float2.
class MyPE_BloomCombine : public MyPostEffect {
public:
    explicit MyPE_BloomCombine(const Node* node);
    std::unique_ptr<MyPostEffect> clone() const override;
    const char* className() const override { return "class MyPE_BloomCombine"; }
    void setBloom(float v, double seconds = 0.0) { setParamF_1(v, seconds); }

protected:
    MyPE_BloomCombine(const MyPE_BloomCombine&) = default;
};

/// As MyPE_BloomCombine; the file has no type key for it.
class MyPE_BloomCombine2 : public MyPE_BloomCombine {
public:
    explicit MyPE_BloomCombine2(const Node* node) : MyPE_BloomCombine(node) {}
    std::unique_ptr<MyPostEffect> clone() const override;
    const char* className() const override { return "class MyPE_BloomCombine2"; }

protected:
    MyPE_BloomCombine2(const MyPE_BloomCombine2&) = default;
};

/// "AMPLITUDE" (pixels): float1 = a / W; "SPEED_TILING": vec1 unchanged.
class MyPE_Wobble : public MyPostEffect {
public:
    explicit MyPE_Wobble(const Node* node);
    std::unique_ptr<MyPostEffect> clone() const override;
    const char* className() const override { return "class MyPE_Wobble"; }
    void setAmplitude(float pixels, double seconds = 0.0);
    void setSpeedTiling(const platform::Vec4& v, double seconds = 0.0) { setParamV4_1(v, seconds); }

protected:
    MyPE_Wobble(const MyPE_Wobble&) = default;
};

/// The shared rules of the three effects that follow the mouse: "MOUSE_PARAMS" (x, y pixels) into
/// vec2 = (x / W, y / H, 0, 0) and a parameter key (p0 unused, p1 pixels, p2, p3) into
/// vec1 = (H / W, p1 / W, p2, p3); update moves vec2 to the mouse.
class MyPE_MouseFollower : public MyPostEffect {
public:
    void update(const double& seconds) override;
    void setMousePos(float x, float y, double seconds = 0.0);

protected:
    MyPE_MouseFollower(const Node* node, const char* paramsKey);
    MyPE_MouseFollower(const MyPE_MouseFollower&) = default;
    void setParams(const platform::Vec4& p, double seconds);
    platform::Vec4 getParams() const;
};

class MyPE_Light : public MyPE_MouseFollower {
public:
    /// "MOUSE_PARAMS", "LIGHT_PARAMS".
    explicit MyPE_Light(const Node* node) : MyPE_MouseFollower(node, "LIGHT_PARAMS") {}
    std::unique_ptr<MyPostEffect> clone() const override;
    const char* className() const override { return "class MyPE_Light"; }
    void setLightParams(const platform::Vec4& p, double seconds = 0.0) { setParams(p, seconds); }

protected:
    MyPE_Light(const MyPE_Light&) = default;
};

class MyPE_Lupe : public MyPE_MouseFollower {
public:
    /// "MOUSE_PARAMS", "LUPE_PARAMS".
    explicit MyPE_Lupe(const Node* node) : MyPE_MouseFollower(node, "LUPE_PARAMS") {}
    std::unique_ptr<MyPostEffect> clone() const override;
    const char* className() const override { return "class MyPE_Lupe"; }
    void setLupeParams(const platform::Vec4& p, double seconds = 0.0) { setParams(p, seconds); }
    /// vec1 with its second component back in pixels.
    platform::Vec4 getLupeParams() const { return getParams(); }

protected:
    MyPE_Lupe(const MyPE_Lupe&) = default;
};

class MyPE_BlurPart : public MyPE_MouseFollower {
public:
    /// "MOUSE_PARAMS", "BLUR_PARAMS", then "PARAM_F_1" again into float1.
    explicit MyPE_BlurPart(const Node* node);
    std::unique_ptr<MyPostEffect> clone() const override;
    const char* className() const override { return "class MyPE_BlurPart"; }
    void setBlurParams(const platform::Vec4& p, double seconds = 0.0) { setParams(p, seconds); }
    platform::Vec4 getBlurParams() const { return getParams(); }
    /// float1 = pixels / W.
    void setParamF_1Pixels(float pixels, double seconds = 0.0);

protected:
    MyPE_BlurPart(const MyPE_BlurPart&) = default;
};
