#pragma once
// The effect compiler: turns the text of an effect file into an EffectModule, the description of
// its parameters, techniques and passes with each pass's pixel shader compiled into a
// PixelProgram.
//
// The language is the subset of the shader effect language that full-screen post-processing
// shaders use: global parameters (numbers, vectors, 4x4 matrices, arrays of them, bool, int,
// strings, textures, samplers with sampler_state), annotations, static const globals, structs,
// functions with semantics, local variables, if/else, for loops with constant bounds, the usual
// operators, swizzles, constructors, the common intrinsics, and techniques whose passes compile
// a pixel shader and set the blend states. Anything outside it is a compile error with a line,
// column and message; malformed input never crashes the compiler and its work is bounded
// (nesting depth, loop iterations, inlined calls and program size).
//
// Pixel shader functions are inlined completely: loops are unrolled, calls expanded and branches
// that depend on the pixel become selects, so a program is straight-line code for the VM.
#include "platform/gpu/effect/PixelProgram.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {

/// The class of a parameter or annotation value, with the numbers the effect interface uses.
enum class ParameterClass : std::uint32_t { Scalar = 0, Vector = 1, MatrixRows = 2, Object = 4, Struct = 5 };
/// The type of a parameter or annotation value, with the numbers the effect interface uses.
enum class ParameterType : std::uint32_t {
    Void = 0,
    Bool = 1,
    Int = 2,
    Float = 3,
    String = 4,
    Texture = 5,
    Sampler = 10,
};

/// A typed value: numbers (bool/int/float, stored as floats, row-major for matrices, elements one
/// after another) or a string. Textures and samplers carry no value here.
struct EffectValue {
    ParameterClass cls = ParameterClass::Scalar;
    ParameterType type = ParameterType::Void;
    int rows = 1;
    int columns = 1;
    int elements = 0; ///< 0 when not an array
    std::vector<float> numbers;
    std::string text;

    /// Numbers per element (rows x columns), at least 1 for numeric values.
    int componentsPerElement() const { return rows * columns; }
    /// Size in bytes as the effect interface reports it (4 bytes a number; objects 4).
    int bytes() const;
};

struct EffectAnnotation {
    std::string name;
    EffectValue value;
};

struct EffectParameter {
    std::string name;
    std::string semantic;
    EffectValue value; ///< type and initial value
    std::vector<EffectAnnotation> annotations;
    int constantOffset = -1;   ///< numeric parameters: index of the first number in the constants
    int textureParameter = -1; ///< samplers: the texture parameter named by the sampler state
    SamplerState sampler;      ///< samplers: their filtering and addressing
};

struct EffectPass {
    std::string name;
    std::vector<EffectAnnotation> annotations;
    std::shared_ptr<const PixelProgram> pixelProgram; ///< null: the pass sets no pixel shader
    std::optional<bool> alphaBlendEnable;
    std::optional<BlendFactor> srcBlend;
    std::optional<BlendFactor> destBlend;
};

struct EffectTechnique {
    std::string name;
    std::vector<EffectAnnotation> annotations;
    std::vector<EffectPass> passes;
};

struct EffectModule {
    std::vector<EffectParameter> parameters; ///< in declaration order
    std::vector<EffectTechnique> techniques;
    std::vector<float> initialConstants; ///< every numeric parameter's initial numbers
};

struct EffectCompileError {
    int line = 0;
    int column = 0;
    std::string message;
    /// "name(line,column): error: message"
    std::string text(std::string_view sourceName) const;
};

struct EffectCompileResult {
    std::unique_ptr<EffectModule> module; ///< null on failure
    EffectCompileError error;
    bool ok() const { return module != nullptr; }
};

/// Compiles the text of an effect file (cp1252 or ASCII bytes). Any thread; no shared state.
EffectCompileResult compileEffect(std::string_view source);

} // namespace platform::gpu
