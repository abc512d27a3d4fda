// The interpreter core shared by the four front ends: positions, errors, storage types, the call
// context and the bases of the program tree. The tree does not change after compile; everything a
// call changes lives in its context, its frames and the instance's globals.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "QVScriptValue.h"

namespace se {

struct TPos {
    int Line = 0;
    int Column = 0;
};

enum class TDialect : uint8_t { Pascal, Cpp, Basic, JScript };

// A run-time error. Fatal errors (an exhausted step budget, no memory) pass every handler.
class TScriptError : public std::exception {
public:
    TScriptError(std::string message, TPos pos = {}, bool fatal = false)
        : Message(std::move(message)), Pos(pos), Fatal(fatal) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
    TPos Pos;
    bool Fatal;
    bool HasThrown = false; // raised by the script: Thrown holds its value
    QVScriptValue Thrown;
};
[[noreturn]] void Fail(const std::string& message, TPos pos = {});

class TCompileError : public std::exception {
public:
    TCompileError(std::string message, TPos pos) : Message(std::move(message)), Pos(pos) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
    TPos Pos;
};

struct TLimits {
    int64_t MaxTextBytes = 16 << 20;
    int64_t MaxArrayItems = 1 << 22;
    int MaxCallDepth = 200;
    int MaxNesting = 200;            // nested statements and parentheses in the source
    int MaxExprDepth = 400;          // depth of one expression tree
    size_t StackReserve = 256 << 10; // native stack kept free below the deepest call
};

// Storage type of a variable, parameter or result: a scalar (QVVar code; Variant holds anything)
// or an array of a scalar type, with fixed bounds when declared so.
struct TType {
    int Var = QVVar::Variant;
    bool IsArray = false;
    int ElemVar = QVVar::Variant;
    bool Fixed = false;
    int64_t Low = 0;
    int64_t High = -1;

    static TType Scalar(int var) {
        TType t;
        t.Var = var;
        return t;
    }
    bool IsVariant() const { return !IsArray && Var == QVVar::Variant; }
    QVScriptValue Default() const;
};

// Converts a value for storage in a scalar of type var; throws TScriptError when it cannot.
QVScriptValue Coerce(int var, const QVScriptValue& value);
QVScriptValue CoerceTo(const TType& type, const QVScriptValue& value);
std::string TypeName(int var);
bool IsIntegerVar(int var);

struct TProgram;

// What one call (Execute or a call by name) owns: its step budget, depth, native stack bound and
// the errors being handled. Never shared between calls.
struct TCallCtx {
    QVScriptValue* Frame = nullptr;
    QVScriptValue* Globals = nullptr;
    const TProgram* Program = nullptr;
    int64_t Steps = 0;
    int Depth = 0;
    const char* StackLimit = nullptr;
    std::vector<const TScriptError*> Handling;

    void Step(TPos pos) {
        if (--Steps < 0)
            StepsExhausted(pos);
    }
    // Bytes a text or array operation produces: counted against the budget, and refused above
    // the size bound.
    void ChargeText(int64_t bytes, TPos pos);
    void ChargeItems(int64_t items, TPos pos);
    void CheckStack(TPos pos) const;
    [[noreturn]] void StepsExhausted(TPos pos);
};

enum class TFlow : uint8_t { Normal, Break, Continue, Exit };

class TLValue;

class TExpr {
public:
    explicit TExpr(TPos pos) : Pos(pos) {}
    virtual ~TExpr() = default;
    TExpr(const TExpr&) = delete;
    TExpr& operator=(const TExpr&) = delete;

    virtual QVScriptValue Eval(TCallCtx& ctx) const = 0;
    // The stored value itself, without a copy, for nodes that name storage.
    virtual const QVScriptValue* Peek(TCallCtx&) const { return nullptr; }
    virtual TLValue* AsLValue() { return nullptr; }
    virtual bool IsConstant() const { return false; }

    TPos Pos;
    int Depth = 1; // height of the tree below, for the depth bound
};
using TExprPtr = std::unique_ptr<TExpr>;

// Indexes of an element path, evaluated before the storage is touched: nothing runs between
// locating an element and writing it, so a call on another thread cannot move it meanwhile.
struct TPath {
    std::vector<QVScriptValue> Keys;
};

class TLValue : public TExpr {
public:
    using TExpr::TExpr;
    TLValue* AsLValue() override { return this; }
    // Evaluates the indexes of the path; Load, Locate and Store then take them from key on.
    virtual void Prepare(TCallCtx&, TPath&) const {}
    virtual QVScriptValue Load(TCallCtx& ctx, const TPath& path, size_t& key) const = 0;
    // The storage itself, unshared first where the dialect copies on write; null when the node
    // names no storage of its own.
    virtual QVScriptValue* Locate(TCallCtx&, const TPath&, size_t&) const { return nullptr; }
    virtual void Store(TCallCtx& ctx, const TPath& path, size_t& key, const QVScriptValue& value) const = 0;
    // The node as a plain variable (no element path), for the fast paths of assignments.
    virtual const class TVariable* Variable() const { return nullptr; }
};

class TStmt {
public:
    explicit TStmt(TPos pos) : Pos(pos) {}
    virtual ~TStmt() = default;
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    virtual TFlow Exec(TCallCtx& ctx) const = 0;
    TPos Pos;
};
using TStmtPtr = std::unique_ptr<TStmt>;

struct TParam {
    std::string Name;
    TType Type;
    bool ByRef = false;
    bool HasDefault = false;
    QVScriptValue Default;
};

struct TFunction {
    std::string Name; // as written
    TPos Pos;
    std::vector<TParam> Params;
    bool IsFunction = false; // returns a value
    TType ResultType;
    bool LooseArguments = false; // JScript: missing arguments are empty, surplus ones ignored
    int ResultSlot = -1;
    std::vector<TType> Slots; // parameters first, then the result, then the locals
    std::unique_ptr<TStmt> Body;
    bool Defined = false;
    int RequiredCount() const;
};

using THostHandler =
    std::function<QVScriptValue(const std::string& name, const std::vector<QVScriptValue>& args)>;

struct THostRoutine {
    std::string Name; // upper case
    std::vector<TParam> Params;
    bool IsFunction = false;
    std::shared_ptr<const THostHandler> Handler;
    int RequiredCount() const;
};

struct TProgram {
    TDialect Dialect = TDialect::Pascal;
    TLimits Limits;
    std::vector<std::unique_ptr<TFunction>> Functions;
    std::unordered_map<std::string, TFunction*> ByName; // upper-case names
    std::unique_ptr<TFunction> Main;
    std::vector<std::string> GlobalNames;
    std::vector<TType> GlobalTypes;
    std::vector<std::shared_ptr<const THostRoutine>> Routines;
};

// A few values on the native stack, more on the heap: argument lists and frames.
class TValues {
public:
    explicit TValues(size_t count) : count(count) {
        if (count > inlineCount)
            heap = std::make_unique<QVScriptValue[]>(count);
    }
    QVScriptValue* Data() { return heap ? heap.get() : small; }
    QVScriptValue& operator[](size_t index) { return Data()[index]; }
    size_t Size() const { return count; }

private:
    static constexpr size_t inlineCount = 8;
    QVScriptValue small[inlineCount];
    std::unique_ptr<QVScriptValue[]> heap;
    size_t count;
};

// Runs a function with its complete argument list, evaluated in the caller's frame; the final
// values of reference parameters are left in args.
QVScriptValue Invoke(TCallCtx& ctx, const TFunction& fn, QVScriptValue* args, TPos pos);

std::string Upper(std::string_view text);

// The lowest address the current thread's stack may reach while keeping `reserve` bytes (at most
// a quarter of the stack) free.
const char* StackLimitHere(size_t reserve);

} // namespace se
