#pragma once
// DeviceEffect: a shader effect bound to the software device. The effect object itself
// (ShaderEffect) knows nothing of the device; this binding gives it
//   - an EffectTarget that reads and sets the device's blend render states and puts each pass's
//     pixel shader on the device as a SpanProgram, so drawPrimitive shades through the pixel VM;
//   - SampledTexture views of device textures, holding a reference to the texture so that its
//     pixels live as long as a queued draw that samples them.
//
// Thread: the main thread drives a DeviceEffect. The span programs it hands the device are
// immutable and run on the raster workers.
#include "platform/gpu/Device.h"
#include "platform/gpu/effect/ShaderEffect.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform::gpu {

/// Runs one pass state of the pixel VM as the device's pixel program. Immutable; any thread.
class PassSpanProgram final : public SpanProgram {
public:
    /// pass: the snapshot to shade with (must not be null).
    explicit PassSpanProgram(std::shared_ptr<const PassState> pass);
    void runSpan(const SpanInput& span, std::uint32_t* out) const override;
    unsigned inputsRead() const override { return inputsRead_; }
    /// The VM fills such a v out itself where it needs every pixel's.
    bool takesConstantRows() const override { return true; }
    /// Reads only the pass's textures.
    bool mayRead(const std::uint32_t* begin, const std::uint32_t* end) const override;
    /// The program, its uniform values, its blend state and each sampled texture's serial and
    /// content version.
    bool describe(CommandKey& key) const override;
    const std::shared_ptr<const PassState>& pass() const { return pass_; }

private:
    std::shared_ptr<const PassState> pass_;
    unsigned inputsRead_ = 0xFu;
};

/// The device seen as an effect target. device: not owned, must outlive this object. Main thread.
class DeviceEffectTarget final : public EffectTarget {
public:
    explicit DeviceEffectTarget(Device* device) : device_(device) {}
    /// The blend render states and the pass this target last put on the device.
    EffectDeviceState effectState() const override;
    /// Sets the three blend render states and the pixel program (null: fixed pipeline).
    void setEffectState(const EffectDeviceState& state) override;

private:
    Device* device_ = nullptr;
    std::shared_ptr<const PassState> pass_;
};

/// A device texture as the pixel VM samples it: level 0, with a reference that keeps the texture
/// alive while a pass state holds the view.
class DeviceTextureSampler final : public SampledTexture {
public:
    /// texture: shared (a reference is added); null gives an invalid view (reads black).
    explicit DeviceTextureSampler(Texture* texture);
    TextureView textureView() const override;
    Texture* texture() const { return texture_.get(); }

private:
    Ref<Texture> texture_;
};

/// A compiled effect driving the device: the ShaderEffect with its device target, and the
/// texture views its texture parameters are bound to. Main thread only.
class DeviceEffect {
public:
    /// Compiles bytes for device (not owned, must outlive the effect). S_OK and out set, or
    /// E_FAIL with out null and errors (when given) set to "name(line,column): error: message".
    static HRESULT createFromMemory(Device* device, std::span<const std::uint8_t> bytes,
                                    std::unique_ptr<DeviceEffect>& out, std::string* errors = nullptr,
                                    std::string_view sourceName = {});
    /// The same for a file read through the layer's path resolver.
    static HRESULT createFromFile(Device* device, std::string_view path, std::unique_ptr<DeviceEffect>& out,
                                  std::string* errors = nullptr);

    ~DeviceEffect();
    DeviceEffect(const DeviceEffect&) = delete;
    DeviceEffect& operator=(const DeviceEffect&) = delete;

    /// Binds a device texture (null unbinds) to a texture or sampler parameter. The binding keeps a
    /// reference to the texture until it is replaced or the effect is destroyed.
    HRESULT setTexture(EffectHandle handle, Texture* texture);

    /// Unbinds every texture (a device reset must find no reference to a default-pool texture),
    /// then tells the effect.
    HRESULT onLostDevice();
    HRESULT onResetDevice() { return effect_->onResetDevice(); }
    /// Unbinds every texture bound through setTexture.
    void unbindTextures();

    /// Everything else of the effect interface.
    ShaderEffect& effect() { return *effect_; }
    const ShaderEffect& effect() const { return *effect_; }
    ShaderEffect* operator->() { return effect_.get(); }
    const ShaderEffect* operator->() const { return effect_.get(); }

private:
    DeviceEffect(std::unique_ptr<DeviceEffectTarget> target, std::unique_ptr<ShaderEffect> effect);

    std::unique_ptr<DeviceEffectTarget> target_;
    std::unique_ptr<ShaderEffect> effect_;
    std::map<EffectHandle, std::unique_ptr<DeviceTextureSampler>> bound_;
};

} // namespace platform::gpu
