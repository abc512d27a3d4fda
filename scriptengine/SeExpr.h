// Expression nodes of the program tree.
#pragma once
#include <optional>

#include "SeOps.h"

namespace se {

struct TBuiltin;

class TLiteral : public TExpr {
public:
    TLiteral(TPos pos, QVScriptValue value) : TExpr(pos), Value(std::move(value)) {}
    QVScriptValue Eval(TCallCtx&) const override { return Value; }
    const QVScriptValue* Peek(TCallCtx&) const override { return &Value; }
    bool IsConstant() const override { return true; }
    QVScriptValue Value;
};

// A slot of the current frame (Global false) or a global variable.
class TVariable : public TLValue {
public:
    TVariable(TPos pos, bool global, int index, TType type)
        : TLValue(pos), Global(global), Index(index), Type(std::move(type)) {}
    QVScriptValue Eval(TCallCtx& ctx) const override { return *Slot(ctx); }
    const QVScriptValue* Peek(TCallCtx& ctx) const override { return Slot(ctx); }
    QVScriptValue Load(TCallCtx& ctx, const TPath&, size_t&) const override { return *Slot(ctx); }
    QVScriptValue* Locate(TCallCtx& ctx, const TPath&, size_t&) const override { return Slot(ctx); }
    void Store(TCallCtx& ctx, const TPath&, size_t&, const QVScriptValue& value) const override;
    const TVariable* Variable() const override { return this; }
    QVScriptValue* Slot(TCallCtx& ctx) const { return (Global ? ctx.Globals : ctx.Frame) + Index; }
    void Assign(TCallCtx& ctx, const QVScriptValue& value) const {
        if (value.IsInt() &&
            (Type.Var == QVVar::Variant || Type.Var == QVVar::Int64 || Type.Var == QVVar::Integer) &&
            !Type.IsArray) {
            *Slot(ctx) = Type.Var == QVVar::Integer ? QVScriptValue(int64_t(int32_t(value.Int()))) : value;
            return;
        }
        TPath path;
        size_t key = 0;
        Store(ctx, path, key, value);
    }

    bool Global;
    int Index;
    TType Type;
};

// A name or a call whose meaning is known only when the whole script is read (globals and
// routines declared further down); the builder sets Target.
class TDeferred : public TLValue {
public:
    TDeferred(TPos pos, std::string name) : TLValue(pos), Name(std::move(name)) {}
    QVScriptValue Eval(TCallCtx& ctx) const override { return Target->Eval(ctx); }
    const QVScriptValue* Peek(TCallCtx& ctx) const override { return Target->Peek(ctx); }
    TLValue* AsLValue() override { return Target && Target->AsLValue() ? this : nullptr; }
    bool IsConstant() const override { return Target && Target->IsConstant(); }
    void Prepare(TCallCtx& ctx, TPath& path) const override { Target->AsLValue()->Prepare(ctx, path); }
    QVScriptValue Load(TCallCtx& ctx, const TPath& path, size_t& key) const override {
        return Target->AsLValue()->Load(ctx, path, key);
    }
    QVScriptValue* Locate(TCallCtx& ctx, const TPath& path, size_t& key) const override {
        return Target->AsLValue()->Locate(ctx, path, key);
    }
    void Store(TCallCtx& ctx, const TPath& path, size_t& key, const QVScriptValue& value) const override {
        Target->AsLValue()->Store(ctx, path, key, value);
    }
    const TVariable* Variable() const override {
        const TLValue* target = Target ? Target->AsLValue() : nullptr;
        return target ? target->Variable() : nullptr;
    }

    std::string Name;
    std::vector<TExprPtr> Args; // a call's arguments
    bool IsCall = false;
    bool WantsLValue = false;
    TExprPtr Target;
};

// base[index]: array elements, characters of a text (from 1), entries of a string list.
class TIndex : public TLValue {
public:
    TIndex(TPos pos, TExprPtr base, TExprPtr index, TDialect dialect)
        : TLValue(pos), Base(std::move(base)), Key(std::move(index)), Dialect(dialect),
          BaseVar(dynamic_cast<const TVariable*>(Base.get())) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    TLValue* AsLValue() override { return Base->AsLValue() ? this : nullptr; }
    void Prepare(TCallCtx& ctx, TPath& path) const override;
    QVScriptValue Load(TCallCtx& ctx, const TPath& path, size_t& key) const override;
    QVScriptValue* Locate(TCallCtx& ctx, const TPath& path, size_t& key) const override;
    void Store(TCallCtx& ctx, const TPath& path, size_t& key, const QVScriptValue& value) const override;

    TExprPtr Base, Key;
    TDialect Dialect;
    const TVariable* BaseVar; // read in place

private:
    QVScriptValue Element(TCallCtx& ctx, const QVScriptValue& base, const QVScriptValue& index) const;
};

enum class TMemberId : uint8_t {
    Add,
    Insert,
    Delete,
    Clear,
    IndexOf,
    IndexOfName,
    Free, // methods
    Count,
    Text,
    CommaText,
    Strings,
    Names,
    Values, // properties
    Length  // JScript: length of an array or text
};
// Looks a member name up (upper case); false when the string list has no such member.
bool FindMember(const std::string& upperName, TDialect dialect, TMemberId& id);
bool MemberIsMethod(TMemberId id);
bool MemberIsIndexed(TMemberId id);
bool MemberIsWritable(TMemberId id);
int MemberArgCount(TMemberId id);

class TMember : public TLValue {
public:
    TMember(TPos pos, TExprPtr object, TMemberId id, std::vector<TExprPtr> args)
        : TLValue(pos), Object(std::move(object)), Id(id), Args(std::move(args)) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    TLValue* AsLValue() override { return MemberIsWritable(Id) ? this : nullptr; }
    void Prepare(TCallCtx& ctx, TPath& path) const override;
    QVScriptValue Load(TCallCtx& ctx, const TPath& path, size_t& key) const override;
    void Store(TCallCtx& ctx, const TPath& path, size_t& key, const QVScriptValue& value) const override;

    TExprPtr Object;
    TMemberId Id;
    std::vector<TExprPtr> Args;
};

class TUnary : public TExpr {
public:
    TUnary(TPos pos, TUnaryOp op, TExprPtr operand, TDialect dialect)
        : TExpr(pos), Op(op), Operand(std::move(operand)), Dialect(dialect) {}
    QVScriptValue Eval(TCallCtx& ctx) const override { return Unary(Op, Operand->Eval(ctx), Dialect, Pos); }
    bool IsConstant() const override { return Operand->IsConstant(); }
    TUnaryOp Op;
    TExprPtr Operand;
    TDialect Dialect;
};

class TBinary : public TExpr {
public:
    TBinary(TPos pos, TOp op, TExprPtr left, TExprPtr right, TDialect dialect)
        : TExpr(pos), Op(op), Left(std::move(left)), Right(std::move(right)), Dialect(dialect),
          LeftVar(dynamic_cast<const TVariable*>(Left.get())),
          RightVar(dynamic_cast<const TVariable*>(Right.get())),
          RightLiteral(dynamic_cast<const TLiteral*>(Right.get())) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    bool IsConstant() const override { return Left->IsConstant() && Right->IsConstant(); }
    TOp Op;
    TExprPtr Left, Right;
    TDialect Dialect;
    // Operands read in place: a variable on the left when nothing runs after it (the right side is
    // a variable or a literal), and such a right side.
    const TVariable* LeftVar;
    const TVariable* RightVar;
    const TLiteral* RightLiteral;
};

// Short-circuit and/or. Pascal and Basic (Bitwise): Booleans short-circuit, integers combine bit
// by bit. C++: a Boolean of the conditions. JScript: the deciding operand itself.
class TLogical : public TExpr {
public:
    TLogical(TPos pos, bool isAnd, bool bitwise, TExprPtr left, TExprPtr right, TDialect dialect)
        : TExpr(pos), IsAnd(isAnd), Bitwise(bitwise), Left(std::move(left)), Right(std::move(right)),
          Dialect(dialect) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    bool IsConstant() const override { return Left->IsConstant() && Right->IsConstant(); }
    bool IsAnd, Bitwise;
    TExprPtr Left, Right;
    TDialect Dialect;
};

class TConditional : public TExpr {
public:
    TConditional(TPos pos, TExprPtr cond, TExprPtr a, TExprPtr b, TDialect dialect)
        : TExpr(pos), Cond(std::move(cond)), A(std::move(a)), B(std::move(b)), Dialect(dialect) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    TExprPtr Cond, A, B;
    TDialect Dialect;
};

// Arguments of a call: reference arguments keep their element paths for the write-back.
class TArgList {
public:
    void Evaluate(TCallCtx& ctx, const std::vector<TExprPtr>& args, uint64_t refMask, QVScriptValue* out,
                  std::vector<TPath>& paths) const;
    void WriteBack(TCallCtx& ctx, const std::vector<TExprPtr>& args, uint64_t refMask, QVScriptValue* values,
                   const std::vector<TPath>& paths) const;
};

class TScriptCall : public TExpr {
public:
    TScriptCall(TPos pos, const TFunction* fn, std::vector<TExprPtr> args, uint64_t refMask)
        : TExpr(pos), Fn(fn), Args(std::move(args)), RefMask(refMask) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    const TFunction* Fn;
    std::vector<TExprPtr> Args; // complete: defaults filled in
    uint64_t RefMask;
};

class THostCall : public TExpr {
public:
    THostCall(TPos pos, std::shared_ptr<const THostRoutine> routine, std::vector<TExprPtr> args)
        : TExpr(pos), Routine(std::move(routine)), Args(std::move(args)) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    std::shared_ptr<const THostRoutine> Routine;
    std::vector<TExprPtr> Args; // complete: defaults filled in
};

class TBuiltinCall : public TExpr {
public:
    TBuiltinCall(TPos pos, const TBuiltin* fn, std::vector<TExprPtr> args, TDialect dialect);
    QVScriptValue Eval(TCallCtx& ctx) const override;
    const TBuiltin* Fn;
    std::vector<TExprPtr> Args;
    TDialect Dialect;
};

class TCast : public TExpr {
public:
    TCast(TPos pos, int var, TExprPtr operand) : TExpr(pos), Var(var), Operand(std::move(operand)) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    bool IsConstant() const override { return Operand->IsConstant(); }
    int Var;
    TExprPtr Operand;
};

// [a, b, …]; JScript's new Array(n) and new Array(a, b, …).
class TArrayMaker : public TExpr {
public:
    TArrayMaker(TPos pos, std::vector<TExprPtr> items, bool sized)
        : TExpr(pos), Items(std::move(items)), Sized(sized) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    std::vector<TExprPtr> Items;
    bool Sized; // new Array(n)
};

class TNewList : public TExpr {
public:
    using TExpr::TExpr;
    QVScriptValue Eval(TCallCtx& ctx) const override;
};

// C-family assignment as an expression: target = value, target op= value; the stored value.
class TAssignExpr : public TExpr {
public:
    TAssignExpr(TPos pos, TExprPtr target, std::optional<TOp> op, TExprPtr value, TDialect dialect)
        : TExpr(pos), Target(std::move(target)), Op(op), Value(std::move(value)), Dialect(dialect) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    TExprPtr Target;
    std::optional<TOp> Op;
    TExprPtr Value;
    TDialect Dialect;
};

// ++x, x++, --x, x--.
class TIncDec : public TExpr {
public:
    TIncDec(TPos pos, TExprPtr target, int delta, bool prefix)
        : TExpr(pos), Target(std::move(target)), Delta(delta), Prefix(prefix),
          Var(dynamic_cast<const TVariable*>(Target.get())) {}
    QVScriptValue Eval(TCallCtx& ctx) const override;
    TExprPtr Target;
    int Delta;
    bool Prefix;
    const TVariable* Var; // a plain local or global variable
};

// Reads target, combines it with value (when op is set) and writes it back, evaluating the
// element path once; returns the stored value.
QVScriptValue AssignTo(TCallCtx& ctx, TLValue& target, const QVScriptValue& value, TPos pos);
QVScriptValue UpdateTo(TCallCtx& ctx, TLValue& target, TOp op, const TExpr& value, TDialect dialect,
                       TPos pos);

} // namespace se
