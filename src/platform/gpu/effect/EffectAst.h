#pragma once
// The syntax tree of an effect file, as the parser builds it and the compiler walks it.
// Internal to the effect compiler.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu::fx {

struct Loc {
    int line = 1;
    int column = 1;
};

/// A compile error at a place in the source; thrown inside the compiler, caught at its entry.
struct CompileFailure {
    Loc loc;
    std::string message;
};

[[noreturn]] inline void fail(Loc loc, std::string message) {
    throw CompileFailure{loc, std::move(message)};
}

enum class Base { Void, Bool, Int, Float, String, Texture, Sampler, Struct };

/// A value type: a scalar (rows = cols = 1), a vector (rows = 1), a matrix, a struct, or an object;
/// elements > 0 makes it an array.
struct Type {
    Base base = Base::Void;
    int rows = 1;
    int cols = 1;
    int elements = 0;
    int structId = -1;

    bool numeric() const { return base == Base::Bool || base == Base::Int || base == Base::Float; }
    bool isArray() const { return elements > 0; }
    bool isMatrix() const { return numeric() && rows > 1; }
    bool isScalar() const { return numeric() && rows == 1 && cols == 1 && elements == 0; }
    Type element() const {
        Type t = *this;
        t.elements = 0;
        return t;
    }
};

struct StructMember {
    Type type;
    std::string name;
    std::string semantic;
};
struct StructDef {
    std::string name;
    std::vector<StructMember> members;
};

enum class ExprKind {
    Number,
    Bool,
    String,
    Ident,
    Unary,
    Binary,
    Assign,
    Ternary,
    Call,
    Construct,
    Cast,
    Member,
    Index,
    PreIncrement,
    PostIncrement,
    InitList,
};

struct Expr {
    ExprKind kind = ExprKind::Number;
    Loc loc;
    std::string name; ///< identifier, called name, member name, operator, string text
    double number = 0;
    bool isInt = false; ///< integer literal (as opposed to a float literal)
    Type type;          ///< constructor and cast target
    std::vector<std::unique_ptr<Expr>> kids;
    int depth = 1;
};
using ExprPtr = std::unique_ptr<Expr>;

struct AnnotationDecl {
    Loc loc;
    Type type;
    std::string name;
    ExprPtr value;
};

struct SamplerStateDecl {
    Loc loc;
    std::string name;
    std::string ident; ///< Texture = <t> / (t), or an enumerator such as LINEAR
    ExprPtr value;     ///< a numeric value
};

struct VarDecl {
    Loc loc;
    Type type;
    std::string name;
    std::string semantic;
    bool isStatic = false;
    bool isConst = false;
    std::vector<AnnotationDecl> annotations;
    ExprPtr init;
    bool hasSamplerState = false;
    std::vector<SamplerStateDecl> samplerStates;
};

enum class StmtKind { Block, Decl, Expr, If, For, Return, Empty };

struct Stmt {
    StmtKind kind = StmtKind::Empty;
    Loc loc;
    std::vector<std::unique_ptr<Stmt>> kids; ///< block: statements; if: then, else; for: init, body
    std::vector<VarDecl> decls;
    ExprPtr expr;               ///< expression statement, condition, returned value
    std::vector<ExprPtr> steps; ///< for: the increment expressions
};
using StmtPtr = std::unique_ptr<Stmt>;

enum class ParamDir { In, Out, InOut };
struct ParamDecl {
    Loc loc;
    Type type;
    std::string name;
    std::string semantic;
    ParamDir dir = ParamDir::In;
    bool uniform = false;
};

struct FunctionDecl {
    Loc loc;
    Type result;
    std::string name;
    std::string semantic;
    std::vector<ParamDecl> params;
    StmtPtr body;
};

struct PassStateDecl {
    Loc loc;
    std::string name;
    enum class Kind { Compile, Null, Ident, Number, Other } kind = Kind::Other;
    std::string profile;
    std::string function;
    std::vector<ExprPtr> args;
    std::string ident;
    double number = 0;
};

struct PassDecl {
    Loc loc;
    std::string name;
    std::vector<AnnotationDecl> annotations;
    std::vector<PassStateDecl> states;
};

struct TechniqueDecl {
    Loc loc;
    std::string name;
    std::vector<AnnotationDecl> annotations;
    std::vector<PassDecl> passes;
};

struct Module {
    std::vector<StructDef> structs;
    std::vector<VarDecl> globals;
    std::vector<FunctionDecl> functions;
    std::vector<TechniqueDecl> techniques;
};

/// Parses an effect file (preprocessor, lexer, parser). Throws CompileFailure.
Module parseEffect(std::string_view source);

/// The spelling of a type for messages ("float4", "float4x4", "int[3]", "struct V").
std::string typeName(const Type& t, const Module* m = nullptr);

} // namespace platform::gpu::fx
