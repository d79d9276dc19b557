#pragma once
// ShaderEffect: a compiled effect file as the graphics code drives it. It holds the values of
// the effect's parameters, finds parameters, techniques, passes and annotations by name or
// index (as handles), and runs a technique: begin() saves the device state the effect touches,
// beginPass() puts the pass's pixel shader (a PassState snapshot of the program, the parameter
// values and the bound textures) and blend states on the device, end() restores what begin()
// saved.
//
// Thread: the main thread drives the effect. The PassState it hands to the device is immutable
// and may be shaded from any thread (see PixelProgram.h).
#include "platform/base/Result.h"
#include "platform/base/Types.h"
#include "platform/gpu/effect/EffectCompiler.h"
#include "platform/gpu/effect/PixelProgram.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {

/// Implemented by the device's textures: the image the pixel VM samples. The view is taken when
/// a pass begins or changes are committed; the pixels must stay valid while draws that use the
/// pass are pending (or the view's keepAlive must hold them).
class SampledTexture {
public:
    virtual ~SampledTexture() = default;
    virtual TextureView textureView() const = 0;
};

/// The part of the device state an effect sets and restores.
struct EffectDeviceState {
    bool alphaBlendEnable = false;
    BlendFactor srcBlend = BlendFactor::One;
    BlendFactor destBlend = BlendFactor::Zero;
    /// The pixel shader pass in use; null: the device's fixed pipeline.
    std::shared_ptr<const PassState> pixelPass;
};

/// Implemented by the device: lets effects read and set the state above. Main thread.
class EffectTarget {
public:
    virtual ~EffectTarget() = default;
    virtual EffectDeviceState effectState() const = 0;
    virtual void setEffectState(const EffectDeviceState& state) = 0;
};

/// An opaque reference to a parameter, annotation, technique or pass of one effect; 0 is none.
using EffectHandle = std::uint32_t;

/// What the effect reports about a parameter or annotation.
struct EffectParameterDesc {
    std::string name;
    std::string semantic;
    ParameterClass cls = ParameterClass::Scalar;
    ParameterType type = ParameterType::Void;
    unsigned rows = 0;
    unsigned columns = 0;
    unsigned elements = 0;
    unsigned annotations = 0;
    unsigned bytes = 0;
};

class ShaderEffect {
public:
    /// The result of calls on a wrong handle, a wrong type or in the wrong state.
    static constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x8876086Cu);

    /// begin() flags: save and restore nothing / everything but the pixel shader.
    static constexpr unsigned kDoNotSaveState = 1;
    static constexpr unsigned kDoNotSaveShaderState = 2;

    /// Compiles an effect from bytes. target: the device the effect sets state on (not owned; may
    /// be null, then the effect only keeps its own state, see activePass()). On success out holds
    /// the effect and S_OK is returned; on failure E_FAIL, out is reset and errors (when given)
    /// receives "name(line,column): error: message".
    static HRESULT createFromMemory(EffectTarget* target, std::span<const std::uint8_t> bytes,
                                    std::unique_ptr<ShaderEffect>& out, std::string* errors = nullptr,
                                    std::string_view sourceName = {});
    /// The same for a file, read through the layer's path resolver.
    static HRESULT createFromFile(EffectTarget* target, std::string_view path,
                                  std::unique_ptr<ShaderEffect>& out, std::string* errors = nullptr);

    explicit ShaderEffect(EffectTarget* target, std::unique_ptr<EffectModule> module);
    ~ShaderEffect();
    ShaderEffect(const ShaderEffect&) = delete;
    ShaderEffect& operator=(const ShaderEffect&) = delete;

    // -- lookups (0 when there is none)
    unsigned parameterCount() const;
    EffectHandle parameter(unsigned index) const;
    EffectHandle parameterByName(std::string_view name) const;
    unsigned techniqueCount() const;
    EffectHandle technique(unsigned index) const;
    EffectHandle techniqueByName(std::string_view name) const;
    /// The pass of a technique by index.
    EffectHandle pass(EffectHandle technique, unsigned index) const;
    /// An annotation of a parameter, technique or pass by name.
    EffectHandle annotationByName(EffectHandle owner, std::string_view name) const;

    // -- values
    HRESULT parameterDesc(EffectHandle handle, EffectParameterDesc* desc) const;
    /// The text of a string parameter or annotation; valid as long as the effect.
    HRESULT getString(EffectHandle handle, const char** text) const;
    /// The first number of a numeric parameter or annotation.
    HRESULT getFloat(EffectHandle handle, float* value) const;
    /// Up to four numbers of a numeric parameter or annotation (missing ones are 0).
    HRESULT getVector(EffectHandle handle, Vec4* value) const;
    /// count elements of a numeric parameter, each into a vector (the element's first four
    /// numbers, missing ones 0). count above the element count (1 for a non-array) fails.
    HRESULT getVectorArray(EffectHandle handle, Vec4* values, unsigned count) const;
    HRESULT setVectorArray(EffectHandle handle, const Vec4* values, unsigned count);
    HRESULT setFloat(EffectHandle handle, float value);
    HRESULT setInt(EffectHandle handle, int value);
    HRESULT setBool(EffectHandle handle, bool value);
    HRESULT setVector(EffectHandle handle, const Vec4& value);
    /// A matrix parameter: element [r][c] from m.m[r][c].
    HRESULT setMatrix(EffectHandle handle, const Matrix& m);
    /// Binds a texture (not owned; null unbinds) to a texture or sampler parameter.
    HRESULT setTexture(EffectHandle handle, const SampledTexture* texture);

    // -- running a technique
    HRESULT setTechnique(EffectHandle technique);
    EffectHandle currentTechnique() const { return technique_; }
    /// Starts the current technique: passes (may be null) receives its pass count.
    HRESULT begin(unsigned* passes, unsigned flags);
    HRESULT beginPass(unsigned index);
    /// Makes parameter and texture changes made inside a pass take effect.
    HRESULT commitChanges();
    HRESULT endPass();
    HRESULT end();
    /// Device loss and reset: the effect holds no device memory, so these only keep the contract.
    HRESULT onLostDevice();
    HRESULT onResetDevice();

    /// The pass state of the running pass (null outside a pass or for a pass without pixel
    /// shader).
    std::shared_ptr<const PassState> activePass() const { return activePass_; }
    /// The blend state the running pass set up (the device's, updated by the pass).
    BlendState activeBlend() const { return activeBlend_; }
    const EffectModule& module() const { return *module_; }

private:
    struct PassRef {
        int technique = 0;
        int pass = 0;
    };

    const EffectValue* numericValue(EffectHandle h) const;
    EffectParameter* numericParameter(EffectHandle h);
    const std::vector<EffectAnnotation>* annotationsOf(EffectHandle h) const;
    void applyPass();

    EffectTarget* target_ = nullptr;
    std::unique_ptr<EffectModule> module_;
    std::vector<float> constants_;
    std::vector<const SampledTexture*> textures_; // per parameter
    std::vector<const EffectAnnotation*> annotations_;
    std::vector<PassRef> passes_;
    EffectHandle technique_ = 0;
    bool begun_ = false;
    int passIndex_ = -1;
    unsigned beginFlags_ = 0;
    EffectDeviceState saved_;
    std::shared_ptr<const PassState> activePass_;
    BlendState activeBlend_;
    BlendState ownBlend_; // the blend state kept when there is no target
};

} // namespace platform::gpu
