// The effect object: handles, parameter values, and running techniques on a target device.
#include "platform/gpu/effect/ShaderEffect.h"

#include "platform/base/Files.h"

#include <algorithm>
#include <cmath>

namespace platform::gpu {

namespace {

// Handles carry what they refer to in the top byte and the index + 1 below it.
constexpr std::uint32_t kParameter = 1, kAnnotation = 2, kTechnique = 3, kPass = 4;

// Index 0 of kind 1 becomes 0x01000001, and index 2 of kind 3 becomes 0x03000003. The + 1 keeps 0
// free to mean no handle. An index above 16777214 would spill into the kind byte.
constexpr EffectHandle makeHandle(std::uint32_t kind, std::size_t index) {
    return (kind << 24) | std::uint32_t(index + 1);
}
constexpr std::uint32_t kindOf(EffectHandle h) {
    return h >> 24;
}
// Handle 0 wraps to 0xFFFFFFFF here, which lies past the end of the lists, so a caller's bounds
// check rejects it like an index that is too large. The result must be checked before it is used
// as an index.
constexpr std::size_t indexOf(EffectHandle h) {
    return std::size_t((h & 0xFFFFFFu) - 1);
}

// The handle of entry index of a list of count entries, 0 past its end.
constexpr EffectHandle handleWithin(std::uint32_t kind, std::size_t index, std::size_t count) {
    return index < count ? makeHandle(kind, index) : 0;
}

// The handle of the first entry of list named name, 0 when no entry is.
template <class Named>
EffectHandle handleByName(std::uint32_t kind, const std::vector<Named>& list, std::string_view name) {
    // The first match wins, so a later entry with a duplicate name can be reached by index but not
    // by name.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return makeHandle(kind, i);
    return 0;
}

bool isNumeric(ParameterType t) {
    return t == ParameterType::Bool || t == ParameterType::Int || t == ParameterType::Float;
}

// The number stored for a parameter of a type: ints are truncated, bools become 0 or 1.
float stored(ParameterType t, float v) {
    if (t == ParameterType::Bool)
        return v != 0.f ? 1.f : 0.f;
    // Truncation goes toward zero: 2.7 is kept as 2 and -2.7 as -2. NaN and infinities become 0,
    // so an int parameter always holds a finite whole number.
    if (t == ParameterType::Int)
        return std::isfinite(v) ? std::trunc(v) : 0.f;
    return v;
}

} // namespace

HRESULT ShaderEffect::createFromMemory(EffectTarget* target, std::span<const std::uint8_t> bytes,
                                       std::unique_ptr<ShaderEffect>& out, std::string* errors,
                                       std::string_view sourceName) {
    // Emptied before anything can fail, so after an error the caller holds no effect rather than
    // the previous one.
    out.reset();
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EffectCompileResult r = compileEffect(text);
    if (!r.ok()) {
        if (errors)
            *errors = r.error.text(sourceName);
        return E_FAIL;
    }
    out = std::make_unique<ShaderEffect>(target, std::move(r.module));
    // A success also clears the text, so a message from an earlier attempt does not linger.
    if (errors)
        errors->clear();
    return S_OK;
}

HRESULT ShaderEffect::createFromFile(EffectTarget* target, std::string_view path,
                                     std::unique_ptr<ShaderEffect>& out, std::string* errors) {
    out.reset();
    auto bytes = readFileBytes(path);
    if (!bytes) {
        if (errors)
            *errors = std::string(path) + ": error: cannot open the file";
        return E_FAIL;
    }
    // The path doubles as the source name, so compile errors are reported against the file.
    return createFromMemory(target, *bytes, out, errors, path);
}

// Copies the initial constants and builds flat lists of annotations and passes, because a handle
// has room for one index only. annotations_ holds pointers into the module's own vectors, so those
// vectors must not grow or be reassigned while the effect lives. The first technique is selected
// at once; without any technique, technique_ keeps its default.
ShaderEffect::ShaderEffect(EffectTarget* target, std::unique_ptr<EffectModule> module)
    : target_(target), module_(std::move(module)) {
    constants_ = module_->initialConstants;
    textures_.assign(module_->parameters.size(), nullptr);
    for (const auto& p : module_->parameters)
        for (const auto& a : p.annotations)
            annotations_.push_back(&a);
    for (std::size_t t = 0; t < module_->techniques.size(); ++t) {
        const EffectTechnique& tech = module_->techniques[t];
        for (const auto& a : tech.annotations)
            annotations_.push_back(&a);
        for (std::size_t p = 0; p < tech.passes.size(); ++p) {
            // Passes are numbered across all techniques. With two passes in technique 0 and one in
            // technique 1 the list is (0,0), (0,1), (1,0), so the last one gets index 2 and handle
            // 0x04000003.
            passes_.push_back({int(t), int(p)});
            for (const auto& a : tech.passes[p].annotations)
                annotations_.push_back(&a);
        }
    }
    if (!module_->techniques.empty())
        technique_ = makeHandle(kTechnique, 0);
}

ShaderEffect::~ShaderEffect() = default;

// ---- lookups ---------------------------------------------------------------------------------

unsigned ShaderEffect::parameterCount() const {
    return unsigned(module_->parameters.size());
}

EffectHandle ShaderEffect::parameter(unsigned index) const {
    return handleWithin(kParameter, index, module_->parameters.size());
}

EffectHandle ShaderEffect::parameterByName(std::string_view name) const {
    return handleByName(kParameter, module_->parameters, name);
}

unsigned ShaderEffect::techniqueCount() const {
    return unsigned(module_->techniques.size());
}

EffectHandle ShaderEffect::technique(unsigned index) const {
    return handleWithin(kTechnique, index, module_->techniques.size());
}

EffectHandle ShaderEffect::techniqueByName(std::string_view name) const {
    return handleByName(kTechnique, module_->techniques, name);
}

// index counts within the technique, while the returned handle carries the position in the flat
// passes_ list. The search translates between the two and gives 0 when the technique has no such
// pass.
EffectHandle ShaderEffect::pass(EffectHandle technique, unsigned index) const {
    if (kindOf(technique) != kTechnique || indexOf(technique) >= module_->techniques.size())
        return 0;
    for (std::size_t i = 0; i < passes_.size(); ++i)
        if (std::size_t(passes_[i].technique) == indexOf(technique) && unsigned(passes_[i].pass) == index)
            return makeHandle(kPass, i);
    return 0;
}

// Gives null for a bad handle and for an annotation handle, since annotations carry none
// themselves. An owner with no annotations gives an empty list instead.
const std::vector<EffectAnnotation>* ShaderEffect::annotationsOf(EffectHandle h) const {
    std::size_t i = indexOf(h);
    switch (kindOf(h)) {
    case kParameter:
        return i < module_->parameters.size() ? &module_->parameters[i].annotations : nullptr;
    case kTechnique:
        return i < module_->techniques.size() ? &module_->techniques[i].annotations : nullptr;
    case kPass:
        if (i >= passes_.size())
            return nullptr;
        return &module_->techniques[std::size_t(passes_[i].technique)]
                    .passes[std::size_t(passes_[i].pass)]
                    .annotations;
    default:
        return nullptr;
    }
}

EffectHandle ShaderEffect::annotationByName(EffectHandle owner, std::string_view name) const {
    const auto* list = annotationsOf(owner);
    if (!list)
        return 0;
    for (const auto& a : *list) {
        if (a.name != name)
            continue;
        // Different owners may use the same annotation name, so the flat index is found by
        // comparing addresses, not names.
        for (std::size_t i = 0; i < annotations_.size(); ++i)
            if (annotations_[i] == &a)
                return makeHandle(kAnnotation, i);
    }
    return 0;
}

// ---- values ----------------------------------------------------------------------------------

const EffectValue* ShaderEffect::numericValue(EffectHandle h) const {
    std::size_t i = indexOf(h);
    const EffectValue* v = nullptr;
    if (kindOf(h) == kParameter && i < module_->parameters.size())
        v = &module_->parameters[i].value;
    else if (kindOf(h) == kAnnotation && i < annotations_.size())
        v = &annotations_[i]->value;
    return v && isNumeric(v->type) ? v : nullptr;
}

// The gate for the numeric setters. It rejects annotation handles, which makes annotations
// read-only, and parameters without a place in constants_, so callers can use constantOffset as an
// index without checking its sign.
EffectParameter* ShaderEffect::numericParameter(EffectHandle h) {
    std::size_t i = indexOf(h);
    if (kindOf(h) != kParameter || i >= module_->parameters.size())
        return nullptr;
    EffectParameter& p = module_->parameters[i];
    return isNumeric(p.value.type) && p.constantOffset >= 0 ? &p : nullptr;
}

HRESULT ShaderEffect::parameterDesc(EffectHandle h, EffectParameterDesc* desc) const {
    if (!desc)
        return kInvalidCall;
    std::size_t i = indexOf(h);
    const EffectValue* v = nullptr;
    // Filled in locally and moved out at the end, so a bad handle leaves the caller's description
    // untouched. For annotations the semantic and annotation count stay at their defaults.
    EffectParameterDesc d;
    if (kindOf(h) == kParameter && i < module_->parameters.size()) {
        const EffectParameter& p = module_->parameters[i];
        v = &p.value;
        d.name = p.name;
        d.semantic = p.semantic;
        d.annotations = unsigned(p.annotations.size());
    } else if (kindOf(h) == kAnnotation && i < annotations_.size()) {
        v = &annotations_[i]->value;
        d.name = annotations_[i]->name;
    } else {
        return kInvalidCall;
    }
    d.cls = v->cls;
    d.type = v->type;
    d.rows = unsigned(v->rows);
    d.columns = unsigned(v->columns);
    d.elements = unsigned(v->elements);
    d.bytes = unsigned(v->bytes());
    *desc = std::move(d);
    return S_OK;
}

// The returned pointer refers to text owned by the effect's module, so it must not be freed or
// used after the effect is gone.
HRESULT ShaderEffect::getString(EffectHandle h, const char** text) const {
    if (!text)
        return kInvalidCall;
    std::size_t i = indexOf(h);
    const EffectValue* v = nullptr;
    if (kindOf(h) == kParameter && i < module_->parameters.size())
        v = &module_->parameters[i].value;
    else if (kindOf(h) == kAnnotation && i < annotations_.size())
        v = &annotations_[i]->value;
    if (!v || v->type != ParameterType::String)
        return kInvalidCall;
    *text = v->text.c_str();
    return S_OK;
}

HRESULT ShaderEffect::getVector(EffectHandle h, Vec4* value) const {
    const EffectValue* v = numericValue(h);
    if (!v || !value)
        return kInvalidCall;
    // Components the value lacks read as 0. A parameter with three components at offset 8 gives
    // constants 8, 9 and 10, and w = 0. Of a larger value or an array, the first four components
    // of the first element are returned.
    float out[4] = {0, 0, 0, 0};
    const std::size_t n = std::min<std::size_t>(4, std::size_t(v->componentsPerElement()));
    // Parameters are read from the live constants, so earlier set calls show up here; annotations
    // are read from the numbers in the module.
    for (std::size_t k = 0; k < n; ++k) {
        if (kindOf(h) == kParameter)
            out[k] = constants_[std::size_t(module_->parameters[indexOf(h)].constantOffset) + k];
        else
            out[k] = k < v->numbers.size() ? v->numbers[k] : 0.f;
    }
    *value = {out[0], out[1], out[2], out[3]};
    return S_OK;
}

HRESULT ShaderEffect::getFloat(EffectHandle h, float* value) const {
    Vec4 v;
    if (!value)
        return kInvalidCall;
    HRESULT hr = getVector(h, &v);
    if (SUCCEEDED(hr))
        *value = v.x;
    return hr;
}

HRESULT ShaderEffect::getVectorArray(EffectHandle h, Vec4* values, unsigned count) const {
    if (kindOf(h) != kParameter || indexOf(h) >= module_->parameters.size())
        return kInvalidCall;
    const EffectParameter& p = module_->parameters[indexOf(h)];
    if (!isNumeric(p.value.type) || (count > 0 && !values))
        return kInvalidCall;
    // A parameter that is not an array counts as one element, so a count of 1 is accepted for it.
    const unsigned elements = unsigned(std::max(1, p.value.elements));
    if (count > elements)
        return kInvalidCall;
    // Elements are packed without padding: with three components each and offset 10, element 2
    // starts at 10 + 2 * 3 = 16. Elements wider than four components keep their full stride, but
    // just their first four are returned.
    const std::size_t per = std::size_t(p.value.componentsPerElement());
    for (unsigned e = 0; e < count; ++e) {
        float out[4] = {0, 0, 0, 0};
        for (std::size_t k = 0; k < per && k < 4; ++k)
            out[k] = constants_[std::size_t(p.constantOffset) + e * per + k];
        values[e] = {out[0], out[1], out[2], out[3]};
    }
    return S_OK;
}

// Writes with the same packing that getVectorArray reads. Elements from count onwards keep their
// values, and a count of 0 succeeds without changing anything. All checks come before the first
// write, so a refused call changes nothing.
HRESULT ShaderEffect::setVectorArray(EffectHandle h, const Vec4* values, unsigned count) {
    EffectParameter* p = numericParameter(h);
    if (!p || (count > 0 && !values))
        return kInvalidCall;
    const unsigned elements = unsigned(std::max(1, p->value.elements));
    if (count > elements)
        return kInvalidCall;
    const std::size_t per = std::size_t(p->value.componentsPerElement());
    for (unsigned e = 0; e < count; ++e) {
        const float in[4] = {values[e].x, values[e].y, values[e].z, values[e].w};
        for (std::size_t k = 0; k < per && k < 4; ++k)
            constants_[std::size_t(p->constantOffset) + e * per + k] = stored(p->value.type, in[k]);
    }
    return S_OK;
}

// Input components beyond the parameter's width are ignored. The new value reaches a running pass
// through commitChanges or the next beginPass, as with the other setters.
HRESULT ShaderEffect::setVector(EffectHandle h, const Vec4& value) {
    EffectParameter* p = numericParameter(h);
    if (!p)
        return kInvalidCall;
    const float in[4] = {value.x, value.y, value.z, value.w};
    const std::size_t n = std::min<std::size_t>(4, std::size_t(p->value.componentsPerElement()));
    for (std::size_t k = 0; k < n; ++k)
        constants_[std::size_t(p->constantOffset) + k] = stored(p->value.type, in[k]);
    return S_OK;
}

// Changes the first component only; the rest of a vector, matrix or array keeps its values.
HRESULT ShaderEffect::setFloat(EffectHandle h, float value) {
    EffectParameter* p = numericParameter(h);
    if (!p)
        return kInvalidCall;
    constants_[std::size_t(p->constantOffset)] = stored(p->value.type, value);
    return S_OK;
}

// The value travels as a float, which is exact for whole numbers up to 16777216 in magnitude;
// 16777217 would be stored as 16777216.
HRESULT ShaderEffect::setInt(EffectHandle h, int value) {
    return setFloat(h, float(value));
}

HRESULT ShaderEffect::setBool(EffectHandle h, bool value) {
    return setFloat(h, value ? 1.f : 0.f);
}

HRESULT ShaderEffect::setMatrix(EffectHandle h, const Matrix& m) {
    EffectParameter* p = numericParameter(h);
    if (!p || p->value.cls != ParameterClass::MatrixRows)
        return kInvalidCall;
    // Constants are stored row after row by the parameter's own shape, not the argument's. With
    // three columns, row 2 column 1 lands at offset 2 * 3 + 1 = 7. Entries of m outside that shape
    // are ignored, and for an array the first matrix is written.
    for (int r = 0; r < p->value.rows; ++r)
        for (int c = 0; c < p->value.columns; ++c)
            constants_[std::size_t(p->constantOffset + r * p->value.columns + c)] =
                stored(p->value.type, m.m[r][c]);
    return S_OK;
}

HRESULT ShaderEffect::setTexture(EffectHandle h, const SampledTexture* texture) {
    std::size_t i = indexOf(h);
    if (kindOf(h) != kParameter || i >= module_->parameters.size())
        return kInvalidCall;
    ParameterType t = module_->parameters[i].value.type;
    if (t != ParameterType::Texture && t != ParameterType::Sampler)
        return kInvalidCall;
    // The bare pointer is kept without ownership, so the texture must stay alive while applyPass
    // can still read it. Null unbinds it, and the sampler then gets an empty view.
    textures_[i] = texture;
    return S_OK;
}

// ---- running a technique ---------------------------------------------------------------------

HRESULT ShaderEffect::setTechnique(EffectHandle technique) {
    // Refused between begin and end, because beginPass, applyPass and the pass count given out by
    // begin all rely on the technique staying the same.
    if (begun_ || kindOf(technique) != kTechnique || indexOf(technique) >= module_->techniques.size())
        return kInvalidCall;
    technique_ = technique;
    return S_OK;
}

// Opens a run of the current technique and takes the snapshot that end restores. No pass is active
// yet, which passIndex_ = -1 stands for. The snapshot is taken whatever the flags say; they are
// looked at in end.
HRESULT ShaderEffect::begin(unsigned* passes, unsigned flags) {
    if (begun_ || technique_ == 0)
        return kInvalidCall;
    begun_ = true;
    beginFlags_ = flags;
    passIndex_ = -1;
    if (target_) {
        saved_ = target_->effectState();
    } else {
        // Without a target the effect keeps a blend state of its own, which plays the device's
        // part here, in applyPass and in end.
        saved_ = EffectDeviceState{};
        saved_.alphaBlendEnable = ownBlend_.enabled;
        saved_.srcBlend = ownBlend_.src;
        saved_.destBlend = ownBlend_.dest;
    }
    if (passes)
        *passes = unsigned(module_->techniques[indexOf(technique_)].passes.size());
    return S_OK;
}

// Builds the state of pass passIndex_ from the current parameters and hands it to the target.
// Needs an open pass, so beginPass sets the index first. The pass state is computed from the
// constants at this moment, which is why later changes need commitChanges.
void ShaderEffect::applyPass() {
    const EffectPass& pass = module_->techniques[indexOf(technique_)].passes[std::size_t(passIndex_)];
    EffectDeviceState state;
    // Starts from the current state rather than the snapshot from begin, so a setting this pass
    // leaves out carries over from the pass before it.
    if (target_) {
        state = target_->effectState();
    } else {
        state.alphaBlendEnable = ownBlend_.enabled;
        state.srcBlend = ownBlend_.src;
        state.destBlend = ownBlend_.dest;
    }
    if (pass.alphaBlendEnable)
        state.alphaBlendEnable = *pass.alphaBlendEnable;
    if (pass.srcBlend)
        state.srcBlend = *pass.srcBlend;
    if (pass.destBlend)
        state.destBlend = *pass.destBlend;
    activeBlend_ = {state.alphaBlendEnable, state.srcBlend, state.destBlend};
    // A pass without a pixel program leaves this null, and storing it in the state below also
    // removes the previous pass's program from the target.
    activePass_ = nullptr;
    if (pass.pixelProgram) {
        std::vector<TextureView> views;
        views.reserve(pass.pixelProgram->samplers.size());
        // One view is pushed per slot, even for a missing texture, because the views are matched
        // to the program's sampler slots by position.
        for (const auto& slot : pass.pixelProgram->samplers) {
            const EffectParameter& sp = module_->parameters[std::size_t(slot.parameter)];
            const SampledTexture* tex = textures_[std::size_t(slot.parameter)];
            // A sampler that names a texture parameter takes that parameter's texture, even when
            // it is null, and a texture set on the sampler itself is then ignored.
            if (sp.textureParameter >= 0)
                tex = textures_[std::size_t(sp.textureParameter)];
            views.push_back(tex ? tex->textureView() : TextureView{});
        }
        activePass_ = makePassState(pass.pixelProgram, constants_, std::move(views), activeBlend_);
    }
    state.pixelPass = activePass_;
    if (target_)
        target_->setEffectState(state);
    else
        ownBlend_ = activeBlend_;
}

// Passes do not nest: one must be closed with endPass before the next can begin. An index past the
// technique's passes is refused before any state changes.
HRESULT ShaderEffect::beginPass(unsigned index) {
    if (!begun_ || passIndex_ >= 0 || index >= module_->techniques[indexOf(technique_)].passes.size())
        return kInvalidCall;
    passIndex_ = int(index);
    applyPass();
    return S_OK;
}

HRESULT ShaderEffect::commitChanges() {
    if (!begun_)
        return kInvalidCall;
    // Between passes there is nothing to rebuild, and the call still succeeds; the next beginPass
    // picks up the changes anyway.
    if (passIndex_ >= 0)
        applyPass();
    return S_OK;
}

// Drops the effect's own reference to the pass state. The target is not touched, so it keeps this
// pass's state until another pass begins or end restores the snapshot.
HRESULT ShaderEffect::endPass() {
    if (!begun_ || passIndex_ < 0)
        return kInvalidCall;
    passIndex_ = -1;
    activePass_ = nullptr;
    return S_OK;
}

// Also closes a pass that is still open, so endPass is not required first.
HRESULT ShaderEffect::end() {
    if (!begun_)
        return kInvalidCall;
    passIndex_ = -1;
    activePass_ = nullptr;
    // Cleared before the early return below, so the effect can begin again even when nothing is
    // restored. In that case the last applied pass's settings stay in force.
    begun_ = false;
    if (beginFlags_ & kDoNotSaveState)
        return S_OK;
    EffectDeviceState restore = saved_;
    if (target_) {
        // Puts the current pixel pass into the restored state, so the blend settings go back while
        // the shader from the last pass stays on the target.
        if (beginFlags_ & kDoNotSaveShaderState)
            restore.pixelPass = target_->effectState().pixelPass;
        target_->setEffectState(restore);
    } else {
        ownBlend_ = {restore.alphaBlendEnable, restore.srcBlend, restore.destBlend};
    }
    activeBlend_ = {restore.alphaBlendEnable, restore.srcBlend, restore.destBlend};
    return S_OK;
}

// Succeeds without changing anything: parameter values, texture pointers and the selected
// technique stay as they are, here and in onResetDevice.
HRESULT ShaderEffect::onLostDevice() {
    return S_OK;
}

HRESULT ShaderEffect::onResetDevice() {
    return S_OK;
}

} // namespace platform::gpu
