/*
 * Runs the statement nodes of a script by walking the tree. Each Exec returns a flow value: Normal
 * goes on to the next statement, while the others travel outward until a loop, a switch or the
 * routine's caller takes them. Script errors travel separately, as C++ exceptions that try
 * statements catch. The call context is shared by all nodes and carries the frame, the step
 * accounting and the stack of errors being handled.
 */
#include "SeStmt.h"

#include <cmath>

namespace se {

TFlow TBlock::Exec(TCallCtx& ctx) const {
    const TStmt* current = nullptr;
    try {
        for (const auto& item : Items) {
            current = item.get();
            ctx.Step(current->Pos);
            const TFlow flow = current->Exec(ctx);
            if (flow != TFlow::Normal)
                return flow;
        }
    } catch (TScriptError& e) {
        if (e.Pos.Line == 0 && current)
            e.Pos = current->Pos;
        throw;
    }
    return TFlow::Normal;
}

TFlow TAssign::Exec(TCallCtx& ctx) const {
    // Shortcut for a plain variable, decided when the node was built; it needs no path.
    if (Var && !Op) {
        Var->Assign(ctx, Value->Eval(ctx));
        return TFlow::Normal;
    }
    // The target must be an lvalue: the pointer is used without a test.
    TLValue& target = *Target->AsLValue();
    if (Op) {
        UpdateTo(ctx, target, *Op, *Value, Dialect, Pos);
        return TFlow::Normal;
    }
    // The value is evaluated before the target is prepared, so side effects of the right side come
    // first.
    const QVScriptValue value = Value->Eval(ctx);
    if (const TVariable* var = target.Variable()) {
        var->Assign(ctx, value);
        return TFlow::Normal;
    }
    TPath path;
    target.Prepare(ctx, path);
    size_t key = 0;
    target.Store(ctx, path, key, value);
    return TFlow::Normal;
}

// Runs each time it is reached, so a declaration inside a loop body resets its variable in every
// round. The cast relies on Variable being a TVariable node.
TFlow TInit::Exec(TCallCtx& ctx) const {
    auto& var = static_cast<TVariable&>(*Variable);
    *var.Slot(ctx) = var.Type.Default();
    return TFlow::Normal;
}

TFlow TIf::Exec(TCallCtx& ctx) const {
    if (Truth(Cond->Eval(ctx), Dialect, Cond->Pos))
        return Then ? Then->Exec(ctx) : TFlow::Normal;
    return Else ? Else->Exec(ctx) : TFlow::Normal;
}

bool TLoop::Continues(TCallCtx& ctx) const {
    if (!Cond)
        return true;
    // With Until set, a true condition ends the loop; without it, a false one does.
    return Truth(Cond->Eval(ctx), Dialect, Cond->Pos) != Until;
}

// TestFirst matters only for the first round; afterwards the test between two rounds is the same
// for both forms. A flow other than Break and Exit also goes on to that test.
TFlow TLoop::Exec(TCallCtx& ctx) const {
    if (TestFirst && !Continues(ctx))
        return TFlow::Normal;
    for (;;) {
        // Counted per round, so even a loop with an empty body uses up steps.
        ctx.Step(Pos);
        const TFlow flow = Body ? Body->Exec(ctx) : TFlow::Normal;
        if (flow == TFlow::Break)
            return TFlow::Normal;
        if (flow == TFlow::Exit)
            return flow;
        if (!Continues(ctx))
            return TFlow::Normal;
    }
}

// Counts in its own i, so a script that assigns to the loop variable does not change the number of
// rounds. From 1 to 10 by 4 it runs 1, 5 and 9, then stops since 10 - 9 is less than 4. The
// variable is not moved past the last value run.
TFlow TForRange::IntegerLoop(TCallCtx& ctx, TLValue& var, int64_t from, int64_t to, int64_t step) const {
    if (step > 0 ? from > to : from < to)
        return TFlow::Normal;
    const TPath path;
    for (int64_t i = from;;) {
        ctx.Step(Pos);
        size_t key = 0;
        var.Store(ctx, path, key, QVScriptValue(i));
        const TFlow flow = Body ? Body->Exec(ctx) : TFlow::Normal;
        if (flow == TFlow::Break)
            return TFlow::Normal;
        if (flow == TFlow::Exit)
            return flow;
        // the next value, unless it would pass the end (or leave the 64-bit range)
        if (step > 0 ? to - i < step : i - to < -step)
            return TFlow::Normal;
        i += step;
    }
}

// Adds the step to a running x and tests before each round: 0 to 1 by 0.25 runs five times, ending
// with 1.
TFlow TForRange::FloatLoop(TCallCtx& ctx, TLValue& var, double from, double to, double step) const {
    const TPath path;
    for (double x = from; step > 0 ? x <= to : x >= to; x += step) {
        ctx.Step(Pos);
        size_t key = 0;
        var.Store(ctx, path, key, QVScriptValue(x));
        const TFlow flow = Body ? Body->Exec(ctx) : TFlow::Normal;
        if (flow == TFlow::Break)
            return TFlow::Normal;
        if (flow == TFlow::Exit)
            return flow;
    }
    return TFlow::Normal;
}

TFlow TForRange::Exec(TCallCtx& ctx) const {
    TLValue& var = *Var->AsLValue();
    const QVScriptValue from = From->Eval(ctx);
    const QVScriptValue to = To->Eval(ctx);
    const QVScriptValue step = StepBy ? StepBy->Eval(ctx) : QVScriptValue(int64_t(Down ? -1 : 1));
    if (!from.IsNumber() || !to.IsNumber() || !step.IsNumber())
        Fail("Numbers expected for the bounds of for", Pos);
    // A zero step would never reach the end.
    if (step.Number() == 0)
        Fail("The step of for must not be 0", Pos);
    // A single non-integer among the three is enough to choose the float loop, as in 1 to 2 by
    // 0.5.
    if (from.IsInt() && to.IsInt() && step.IsInt())
        return IntegerLoop(ctx, var, from.Int(), to.Int(), step.Int());
    return FloatLoop(ctx, var, from.Number(), to.Number(), step.Number());
}

TFlow TCFor::Exec(TCallCtx& ctx) const {
    if (Init) {
        const TFlow flow = Init->Exec(ctx);
        if (flow != TFlow::Normal)
            return flow;
    }
    for (;;) {
        ctx.Step(Pos);
        if (Cond && !Truth(Cond->Eval(ctx), Dialect, Cond->Pos))
            return TFlow::Normal;
        const TFlow flow = Body ? Body->Exec(ctx) : TFlow::Normal;
        if (flow == TFlow::Break)
            return TFlow::Normal;
        if (flow == TFlow::Exit)
            return flow;
        // Reached after a continue as well, so Next still runs before the condition is tested
        // again.
        if (Next)
            Next->Eval(ctx);
    }
}

// The subject stands on the left: for "Case Is < 5" and a subject of 3 the test is 3 < 5. Ranges
// include both ends, and both bounds are evaluated before either is compared.
bool TCase::Matches(TCallCtx& ctx, const TLabel& label, const QVScriptValue& v) const {
    const QVScriptValue low = label.Low->Eval(ctx);
    if (label.Relation)
        return Binary(ctx, *label.Relation, v, low, Dialect, label.Low->Pos).Bool();
    if (!label.High)
        return Binary(ctx, TOp::Eq, v, low, Dialect, label.Low->Pos).Bool();
    const QVScriptValue high = label.High->Eval(ctx);
    return Binary(ctx, TOp::Ge, v, low, Dialect, label.Low->Pos).Bool() &&
           Binary(ctx, TOp::Le, v, high, Dialect, label.High->Pos).Bool();
}

// The subject is evaluated once, labels only until one matches. A break in the clause is passed on
// to the enclosing loop, unlike in TSwitch.
TFlow TCase::Exec(TCallCtx& ctx) const {
    const QVScriptValue v = Subject->Eval(ctx);
    for (const auto& clause : Clauses)
        for (const auto& label : clause.Labels)
            if (Matches(ctx, label, v))
                return clause.Body ? clause.Body->Exec(ctx) : TFlow::Normal;
    return Else ? Else->Exec(ctx) : TFlow::Normal;
}

TFlow TSwitch::Exec(TCallCtx& ctx) const {
    const QVScriptValue v = Subject->Eval(ctx);
    // The default serves only if no label matches, wherever it stands in the body; -1 means there
    // is none.
    long start = DefaultAt;
    for (const auto& [label, at] : Labels) {
        if (Binary(ctx, TOp::Eq, v, label->Eval(ctx), Dialect, label->Pos).Bool()) {
            start = long(at);
            break;
        }
    }
    if (start < 0)
        return TFlow::Normal;
    // Runs on past later labels: with labels at statements 0 and 2, a match on the first also runs
    // statement 2 unless a jump comes before. Break ends here; other jumps go outward.
    for (size_t i = size_t(start); i < Body.size(); ++i) {
        ctx.Step(Body[i]->Pos);
        const TFlow flow = Body[i]->Exec(ctx);
        if (flow == TFlow::Break)
            return TFlow::Normal;
        if (flow != TFlow::Normal)
            return flow;
    }
    return TFlow::Normal;
}

// Without a value the result slot keeps what it already holds. A failed conversion is reported at
// the return itself.
TFlow TReturn::Exec(TCallCtx& ctx) const {
    if (Value) {
        QVScriptValue v = Value->Eval(ctx);
        try {
            ctx.Frame[ResultSlot] = CoerceTo(Type, v);
        } catch (TScriptError& e) {
            e.Pos = Pos;
            throw;
        }
    }
    return TFlow::Exit;
}

namespace {

// Keeps the error being handled visible to ExceptionMessage and to a bare raise.
class THandling {
public:
    // Stores a pointer, so the error must outlive this object. The destructor removes it even when
    // the handler throws, which keeps nested handlers in order; a copy would remove it twice.
    THandling(TCallCtx& ctx, const TScriptError& error) : ctx(ctx) { ctx.Handling.push_back(&error); }
    ~THandling() { ctx.Handling.pop_back(); }
    THandling(const THandling&) = delete;
    THandling& operator=(const THandling&) = delete;

private:
    TCallCtx& ctx;
};

} // namespace

// The catch variable receives the raised value itself if the script supplied one, otherwise the
// message text.
TFlow TTry::Handle(TCallCtx& ctx, const TScriptError& error) const {
    THandling handling(ctx, error);
    if (CatchVar) {
        auto& var = static_cast<TVariable&>(*CatchVar);
        *var.Slot(ctx) = error.HasThrown ? error.Thrown : QVScriptValue(error.Message);
    }
    return Handler->Exec(ctx);
}

TFlow TTry::Exec(TCallCtx& ctx) const {
    TFlow flow = TFlow::Normal;
    try {
        // The inner try turns a failed allocation into a script error, so the outer catch deals
        // with it by the same rules.
        try {
            flow = Body->Exec(ctx);
        } catch (const std::bad_alloc&) {
            throw TScriptError("Out of memory", Pos, true);
        }
    } catch (const TScriptError& error) {
        // Fatal errors pass straight through: neither the handler nor Finally runs.
        if (error.Fatal)
            throw;
        if (!Handler) {
            if (Finally)
                Finally->Exec(ctx);
            throw;
        }
        try {
            flow = Handle(ctx, error);
        } catch (const TScriptError& inner) {
            // An error from the handler replaces the first one, but Finally still gets its turn
            // before it leaves.
            if (Finally && !inner.Fatal)
                Finally->Exec(ctx);
            throw;
        }
    }
    // Outside the try, so an error in Finally does not reach this statement's own handler. After a
    // return in the body, the result is already stored and Exit waits in flow; a jump out of
    // Finally overrides it.
    if (Finally) {
        const TFlow after = Finally->Exec(ctx);
        if (after != TFlow::Normal)
            return after;
    }
    return flow;
}

TFlow TRaise::Exec(TCallCtx& ctx) const {
    if (!Value) {
        if (ctx.Handling.empty())
            Fail("raise without an error being handled", Pos);
        // Throws a copy of the innermost handled error, which keeps its original position and
        // value.
        throw TScriptError(*ctx.Handling.back());
    }
    const QVScriptValue v = Value->Eval(ctx);
    // Arrays and objects are not turned into text; they, like values with empty text, get the
    // general message. A handler still receives the value through Thrown.
    const std::string text = v.IsArray() || v.IsObject() ? std::string() : v.ToText();
    TScriptError error(text.empty() ? "Error raised by the script" : text, Pos);
    error.HasThrown = true;
    error.Thrown = v;
    throw error;
}

} // namespace se
