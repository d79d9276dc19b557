/*
 * Connects shader effects to the software device. DeviceEffect owns a DeviceEffectTarget and the
 * ShaderEffect compiled against it; when the effect sets state, the target writes the blend render
 * states and wraps the pass snapshot in a PassSpanProgram for the device. Textures bound through
 * DeviceEffect become samplers kept in a map beside the effect, which holds bare pointers to them,
 * so unbinding and teardown must reach the effect before the samplers go.
 */
#include "platform/gpu/effectbind/DeviceEffect.h"

#include "platform/base/Files.h"
#include <cstdint>

namespace platform::gpu {

// ---- span program ------------------------------------------------------------------------------

PassSpanProgram::PassSpanProgram(std::shared_ptr<const PassState> pass) : pass_(std::move(pass)) {
    if (pass_ && pass_->program)
        inputsRead_ = inputsReadBy(*pass_->program);
}

static_assert(kConstantRowValues >= kRowValuesGiven, "the raster gives what the VM reads");

void PassSpanProgram::runSpan(const SpanInput& span, std::uint32_t* out) const {
    // The per-thread scratch of the VM serves each raster worker on its own.
    gpu::runSpan(*pass_, span.count, span.u0, span.v0, span.u1, span.v1, out, span.constantRows);
}

// Compares the half-open range from begin to end with the pixel block of each valid view as plain
// addresses, so ranges that merely touch do not count. Overlap with row padding, or with texels no
// draw samples, still gives true.
bool PassSpanProgram::mayRead(const std::uint32_t* begin, const std::uint32_t* end) const {
    if (!pass_)
        return false;
    const auto from = reinterpret_cast<std::uintptr_t>(begin), to = reinterpret_cast<std::uintptr_t>(end);
    for (const TextureView& view : pass_->textures) {
        if (!view.valid())
            continue;
        const auto first = reinterpret_cast<std::uintptr_t>(view.argb);
        // The pitch counts pixels of 4 bytes: a view with pitch 64 and height 32 covers 64 * 32 *
        // 4 = 8192 bytes.
        const auto last = first + std::size_t(view.pitchPixels) * std::size_t(view.height) * 4;
        if (first < to && from < last)
            return true;
    }
    return false;
}

// Builds the key in a fixed order, with each list's size ahead of its entries so that a uniform
// value cannot pass for part of the texture list. A false return can leave the key partly filled.
bool PassSpanProgram::describe(CommandKey& key) const {
    if (!pass_ || !pass_->program)
        return false;
    // The program is immutable: its address names it while the key holds it.
    key.add(reinterpret_cast<std::uintptr_t>(pass_->program.get()));
    key.anchors.push_back(pass_->program);
    key.add(pass_->blend);
    key.add(std::uint64_t(pass_->uniformValues.size()));
    for (float v : pass_->uniformValues)
        key.add(v);
    key.add(std::uint64_t(pass_->textures.size()));
    for (const TextureView& view : pass_->textures) {
        key.add(view.valid());
        if (!view.valid())
            continue;
        // Without a serial and a version word, changed pixels could not be told from the old ones,
        // so the pass counts as not describable.
        if (view.serial == 0 || !view.version)
            return false;
        key.textures.push_back(view.serial);
        key.add(view.serial);
        key.add(*view.version);
        key.add(view.width);
        key.add(view.height);
        key.add(view.pitchPixels);
    }
    return true;
}

// ---- device target -----------------------------------------------------------------------------

EffectDeviceState DeviceEffectTarget::effectState() const {
    EffectDeviceState s;
    s.alphaBlendEnable = device_->renderState(RenderState::AlphaBlendEnable) != 0;
    const std::uint32_t src = device_->renderState(RenderState::SrcBlend);
    const std::uint32_t dest = device_->renderState(RenderState::DestBlend);
    // A state never set reads 0: the device's defaults are One and Zero.
    s.srcBlend = src == 0 ? BlendFactor::One : BlendFactor(src);
    s.destBlend = dest == 0 ? BlendFactor::Zero : BlendFactor(dest);
    // pass_ is this target's own record; a pixel program that other code put on the device does
    // not show up here.
    s.pixelPass = pass_;
    return s;
}

void DeviceEffectTarget::setEffectState(const EffectDeviceState& state) {
    device_->setRenderState(RenderState::AlphaBlendEnable, state.alphaBlendEnable ? 1u : 0u);
    device_->setRenderState(RenderState::SrcBlend, std::uint32_t(state.srcBlend));
    device_->setRenderState(RenderState::DestBlend, std::uint32_t(state.destBlend));
    pass_ = state.pixelPass;
    device_->setPixelProgram(pass_ ? std::make_shared<PassSpanProgram>(pass_) : nullptr);
}

// ---- texture views -----------------------------------------------------------------------------

DeviceTextureSampler::DeviceTextureSampler(Texture* texture) : texture_(Ref<Texture>::share(texture)) {}

TextureView DeviceTextureSampler::textureView() const {
    TextureView v;
    if (!texture_)
        return v;
    const PixelImage& img = texture_->levelImage(0);
    v.argb = img.pixels.data();
    v.width = img.width;
    v.height = img.height;
    v.pitchPixels = img.width;
    v.serial = texture_->serial();
    v.version = texture_->contentVersionWord();
    // The pass state that holds this view keeps a reference to the texture; pass states are made
    // and dropped on the main thread (the device destroys its commands there after a flush).
    Ref<Texture> held = texture_;
    // The Ref is wrapped in a shared_ptr so that copies of the view share one texture reference,
    // dropped when the last copy goes.
    v.keepAlive = std::make_shared<Ref<Texture>>(std::move(held));
    return v;
}

// ---- effect ------------------------------------------------------------------------------------

HRESULT DeviceEffect::createFromMemory(Device* device, std::span<const std::uint8_t> bytes,
                                       std::unique_ptr<DeviceEffect>& out, std::string* errors,
                                       std::string_view sourceName) {
    out.reset();
    if (!device)
        return E_FAIL;
    auto target = std::make_unique<DeviceEffectTarget>(device);
    std::unique_ptr<ShaderEffect> effect;
    const HRESULT hr = ShaderEffect::createFromMemory(target.get(), bytes, effect, errors, sourceName);
    // A success code without an effect becomes E_FAIL, so S_OK from here means that out is set.
    if (FAILED(hr) || !effect)
        return FAILED(hr) ? hr : E_FAIL;
    // Moving the unique_ptr leaves the target at its heap address, so the pointer the effect
    // received above stays valid.
    out.reset(new DeviceEffect(std::move(target), std::move(effect)));
    return S_OK;
}

HRESULT DeviceEffect::createFromFile(Device* device, std::string_view path,
                                     std::unique_ptr<DeviceEffect>& out, std::string* errors) {
    out.reset();
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    if (!bytes)
        return E_FAIL;
    return createFromMemory(device, *bytes, out, errors, path);
}

DeviceEffect::DeviceEffect(std::unique_ptr<DeviceEffectTarget> target, std::unique_ptr<ShaderEffect> effect)
    : target_(std::move(target)), effect_(std::move(effect)) {}

DeviceEffect::~DeviceEffect() {
    // The effect drops its own pass state first; the views it borrowed go after it.
    effect_.reset();
    bound_.clear();
}

void DeviceEffect::unbindTextures() {
    // The effect must let go of each sampler pointer before clear() destroys the samplers.
    for (const auto& entry : bound_)
        effect_->setTexture(entry.first, nullptr);
    bound_.clear();
}

HRESULT DeviceEffect::onLostDevice() {
    unbindTextures();
    return effect_->onLostDevice();
}

HRESULT DeviceEffect::setTexture(EffectHandle handle, Texture* texture) {
    if (!texture) {
        const HRESULT hr = effect_->setTexture(handle, nullptr);
        if (SUCCEEDED(hr))
            bound_.erase(handle);
        return hr;
    }
    auto sampler = std::make_unique<DeviceTextureSampler>(texture);
    const HRESULT hr = effect_->setTexture(handle, sampler.get());
    // The effect already points to the new sampler when the assignment destroys the one bound
    // before. On failure the map keeps its old entry and the new sampler dies on return.
    if (SUCCEEDED(hr))
        bound_[handle] = std::move(sampler);
    return hr;
}

} // namespace platform::gpu
