// Statement nodes of the program tree.
#pragma once
#include "SeExpr.h"

namespace se {

// Statements in order; each costs one step. An error without a position takes the statement's.
class TBlock : public TStmt {
public:
    using TStmt::TStmt;
    TFlow Exec(TCallCtx& ctx) const override;
    std::vector<TStmtPtr> Items;
};

class TExprStmt : public TStmt {
public:
    TExprStmt(TPos pos, TExprPtr expr) : TStmt(pos), Expr(std::move(expr)) {}
    TFlow Exec(TCallCtx& ctx) const override {
        Expr->Eval(ctx);
        return TFlow::Normal;
    }
    TExprPtr Expr;
};

// target := value, or target op= value.
class TAssign : public TStmt {
public:
    TAssign(TPos pos, TExprPtr target, TExprPtr value, std::optional<TOp> op, TDialect dialect)
        : TStmt(pos), Target(std::move(target)), Value(std::move(value)), Op(op), Dialect(dialect),
          Var(dynamic_cast<const TVariable*>(Target.get())) {}
    TFlow Exec(TCallCtx& ctx) const override;
    TExprPtr Target, Value;
    std::optional<TOp> Op;
    TDialect Dialect;
    const TVariable* Var; // a plain local or global variable
};

// A declaration without initial value, run where it stands: the variable gets its type's default.
class TInit : public TStmt {
public:
    TInit(TPos pos, TExprPtr variable) : TStmt(pos), Variable(std::move(variable)) {}
    TFlow Exec(TCallCtx& ctx) const override;
    TExprPtr Variable; // a TVariable
};

class TIf : public TStmt {
public:
    TIf(TPos pos, TExprPtr cond, TStmtPtr then, TStmtPtr otherwise, TDialect dialect)
        : TStmt(pos), Cond(std::move(cond)), Then(std::move(then)), Else(std::move(otherwise)),
          Dialect(dialect) {}
    TFlow Exec(TCallCtx& ctx) const override;
    TExprPtr Cond;
    TStmtPtr Then, Else;
    TDialect Dialect;
};

// while/until loops with the test before or after the body; no test: endless until a jump.
class TLoop : public TStmt {
public:
    TLoop(TPos pos, TExprPtr cond, bool until, bool testFirst, TStmtPtr body, TDialect dialect)
        : TStmt(pos), Cond(std::move(cond)), Until(until), TestFirst(testFirst), Body(std::move(body)),
          Dialect(dialect) {}
    TFlow Exec(TCallCtx& ctx) const override;
    TExprPtr Cond;
    bool Until, TestFirst;
    TStmtPtr Body;
    TDialect Dialect;

private:
    bool Continues(TCallCtx& ctx) const;
};

// for v := a to/downto b [step s]: bounds and step evaluated once.
class TForRange : public TStmt {
public:
    TForRange(TPos pos, TExprPtr var, TExprPtr from, TExprPtr to, TExprPtr step, bool down, TStmtPtr body)
        : TStmt(pos), Var(std::move(var)), From(std::move(from)), To(std::move(to)), StepBy(std::move(step)),
          Down(down), Body(std::move(body)) {}
    TFlow Exec(TCallCtx& ctx) const override;
    TExprPtr Var, From, To, StepBy; // StepBy may be null: 1, or -1 with Down
    bool Down;
    TStmtPtr Body;

private:
    TFlow IntegerLoop(TCallCtx& ctx, TLValue& var, int64_t from, int64_t to, int64_t step) const;
    TFlow FloatLoop(TCallCtx& ctx, TLValue& var, double from, double to, double step) const;
};

// for (init; cond; next) body
class TCFor : public TStmt {
public:
    using TStmt::TStmt;
    TFlow Exec(TCallCtx& ctx) const override;
    TStmtPtr Init;
    TExprPtr Cond, Next;
    TStmtPtr Body;
    TDialect Dialect = TDialect::Cpp;
};

// Pascal case and Basic Select Case: the first clause with a matching label runs.
class TCase : public TStmt {
public:
    struct TLabel {
        TExprPtr Low, High;          // High set: a range
        std::optional<TOp> Relation; // Basic "Case Is < x"
    };
    struct TClause {
        std::vector<TLabel> Labels;
        TStmtPtr Body;
    };
    TCase(TPos pos, TExprPtr subject, TDialect dialect)
        : TStmt(pos), Subject(std::move(subject)), Dialect(dialect) {}
    TFlow Exec(TCallCtx& ctx) const override;
    TExprPtr Subject;
    std::vector<TClause> Clauses;
    TStmtPtr Else;
    TDialect Dialect;

private:
    bool Matches(TCallCtx& ctx, const TLabel& label, const QVScriptValue& v) const;
};

// C switch: jumps to the matching label and falls through until break.
class TSwitch : public TStmt {
public:
    TSwitch(TPos pos, TExprPtr subject, TDialect dialect)
        : TStmt(pos), Subject(std::move(subject)), Dialect(dialect) {}
    TFlow Exec(TCallCtx& ctx) const override;
    TExprPtr Subject;
    std::vector<std::pair<TExprPtr, size_t>> Labels; // label value, first statement
    long DefaultAt = -1;
    std::vector<TStmtPtr> Body;
    TDialect Dialect;
};

class TJump : public TStmt {
public:
    TJump(TPos pos, TFlow flow) : TStmt(pos), Flow(flow) {}
    TFlow Exec(TCallCtx&) const override { return Flow; }
    TFlow Flow;
};

// return value / Exit(value): stores the result, then leaves the routine.
class TReturn : public TStmt {
public:
    TReturn(TPos pos, TExprPtr value, int resultSlot, TType type)
        : TStmt(pos), Value(std::move(value)), ResultSlot(resultSlot), Type(std::move(type)) {}
    TFlow Exec(TCallCtx& ctx) const override;
    TExprPtr Value;
    int ResultSlot;
    TType Type;
};

class TTry : public TStmt {
public:
    using TStmt::TStmt;
    TFlow Exec(TCallCtx& ctx) const override;
    TStmtPtr Body, Handler, Finally;
    TExprPtr CatchVar; // a TVariable receiving the error, or null

private:
    TFlow Handle(TCallCtx& ctx, const TScriptError& error) const;
};

// raise/throw value; without a value, the error being handled again.
class TRaise : public TStmt {
public:
    TRaise(TPos pos, TExprPtr value) : TStmt(pos), Value(std::move(value)) {}
    TFlow Exec(TCallCtx& ctx) const override;
    TExprPtr Value;
};

} // namespace se
