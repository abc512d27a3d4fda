/*
 * Holds the conversions, defaults, budget checks and function invocation that the program tree
 * runs on. A value reaches typed storage through CoerceTo, which hands scalars to Coerce and
 * rebuilds an array only when its element type has to change. Invoke charges a step, checks depth
 * and native stack, fills a frame with converted arguments and defaults, and runs the body while
 * TFrameSwitch holds the context on that frame. Failures leave as TScriptError; the conversions
 * raise them without a position, so a caller that knows one has to fill it in.
 */
#include "SeCore.h"

#include <pthread.h>

#include <cmath>

#include "QVScriptStringList.h"

namespace se {

void Fail(const std::string& message, TPos pos) {
    throw TScriptError(message, pos);
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

// The stack is looked up once per thread and kept in thread-local variables, so later calls only
// do the arithmetic at the end. With an 8 MB stack and a 256 KB reserve the limit is 256 KB above
// the lowest address; with a 512 KB stack the quarter, 128 KB, is used instead.
const char* StackLimitHere(size_t reserve) {
    thread_local char* low = nullptr;
    thread_local size_t size = 0;
    if (!low) {
        pthread_attr_t attr;
        void* address = nullptr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &address, &size);
            pthread_attr_destroy(&attr);
        }
        // The address of a local stands for the current stack position. A reported base above it
        // cannot belong to the stack in use, so the estimate takes over then, as it does when the
        // lookup fails.
        char probe = 0;
        const uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
        if (!address || here < reinterpret_cast<uintptr_t>(address) || size == 0) {
            size = 1 << 20; // unknown: assume a megabyte below this frame
            address = reinterpret_cast<void*>(here - size);
        }
        low = static_cast<char*>(address);
    }
    return low + std::min(reserve, size / 4);
}

std::string TypeName(int var) {
    switch (var) {
    case QVVar::ShortInt:
        return "ShortInt";
    case QVVar::Byte:
        return "Byte";
    case QVVar::SmallInt:
        return "SmallInt";
    case QVVar::Word:
        return "Word";
    case QVVar::Integer:
        return "Integer";
    case QVVar::LongWord:
        return "Cardinal";
    case QVVar::Int64:
        return "Int64";
    case QVVar::UInt64:
        return "UInt64";
    case QVVar::Single:
        return "Single";
    case QVVar::Double:
        return "Double";
    case QVVar::Boolean:
        return "Boolean";
    case QVVar::String:
        return "String";
    case QVVar::Object:
        return "TStringList";
    default:
        return "Variant";
    }
}

bool IsIntegerVar(int var) {
    switch (var) {
    case QVVar::ShortInt:
    case QVVar::Byte:
    case QVVar::SmallInt:
    case QVVar::Word:
    case QVVar::Integer:
    case QVVar::LongWord:
    case QVVar::Int64:
    case QVVar::UInt64:
        return true;
    default:
        return false;
    }
}

namespace {

const char* KindName(const QVScriptValue& v) {
    using K = QVScriptValue::TKind;
    switch (v.Kind()) {
    case K::Empty:
        return "Empty";
    case K::Null:
        return "Null";
    case K::Int:
        return "Integer";
    case K::Float:
        return "Float";
    case K::Bool:
        return "Boolean";
    case K::Text:
        return "Text";
    case K::Array:
        return "Array";
    default:
        return "Object";
    }
}

[[noreturn]] void Mismatch(const QVScriptValue& v, int var) {
    Fail(std::string("Type mismatch: ") + KindName(v) + " cannot be converted to " + TypeName(var));
}

// Accepts Int, Bool, Empty and Float; other kinds end in Mismatch. Here var only serves the error
// text, since narrowing to the target width is left to Wrap.
int64_t IntegerOf(const QVScriptValue& v, int var) {
    using K = QVScriptValue::TKind;
    switch (v.Kind()) {
    case K::Int:
        return v.Int();
    case K::Bool:
        return v.Bool() ? 1 : 0;
    case K::Empty:
        return 0;
    case K::Float: {
        const double r = std::nearbyint(v.Float()); // half to even, as the variant conversion
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused too. The upper bound is exclusive because 2^63 is a valid double but does not
        // fit int64_t, and casting it would be undefined.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
            Fail("Float value out of the integer range");
        return int64_t(r);
    }
    default:
        Mismatch(v, var);
    }
}

// Keeps the low bits of the target width instead of failing: 300 as Byte becomes 44, and 200 as
// ShortInt becomes -56. The 64-bit types pass through unchanged.
int64_t Wrap(int64_t value, int var) {
    switch (var) {
    case QVVar::ShortInt:
        return int8_t(value);
    case QVVar::Byte:
        return uint8_t(value);
    case QVVar::SmallInt:
        return int16_t(value);
    case QVVar::Word:
        return uint16_t(value);
    case QVVar::Integer:
        return int32_t(value);
    case QVVar::LongWord:
        return uint32_t(value);
    default:
        return value;
    }
}

} // namespace

QVScriptValue Coerce(int var, const QVScriptValue& v) {
    using K = QVScriptValue::TKind;
    if (var == QVVar::Variant)
        return v;
    if (IsIntegerVar(var)) {
        if (v.IsInt() && var >= QVVar::Int64 && var <= QVVar::UInt64)
            return v;
        return QVScriptValue(Wrap(IntegerOf(v, var), var));
    }
    switch (var) {
    case QVVar::Single:
    case QVVar::Double: {
        double d = 0;
        if (v.IsNumber())
            d = v.Number();
        else if (v.IsBool())
            d = v.Bool() ? 1 : 0;
        else if (!v.IsEmpty())
            Mismatch(v, var);
        // Going through float drops the digits a Single cannot hold, so 0.1 reads back as about
        // 0.100000001.
        return QVScriptValue(var == QVVar::Single ? double(float(d)) : d);
    }
    case QVVar::Boolean:
        if (v.IsBool())
            return v;
        if (v.IsNumber())
            return QVScriptValue(v.Number() != 0);
        if (v.IsEmpty())
            return QVScriptValue(false);
        // Mismatch does not return, so control cannot run on into the String case.
        Mismatch(v, var);
    case QVVar::String:
        if (v.IsText())
            return v;
        if (v.Kind() == K::Null || v.IsArray() || v.IsObject())
            Mismatch(v, var);
        return QVScriptValue(v.ToText());
    case QVVar::Object:
        if (v.IsObject())
            return v;
        // Empty and Null both become Empty, which is how an object variable is cleared.
        if (v.IsEmpty() || v.IsNull())
            return QVScriptValue();
        Mismatch(v, var);
    default:
        return v;
    }
}

// Fixed bounds are inclusive, so 1..10 yields ten elements starting at index 1; an array without
// them starts with no elements at 0. One element default is made and copied into the positions.
QVScriptValue TType::Default() const {
    if (IsArray) {
        const int64_t count = Fixed ? High - Low + 1 : 0;
        const QVScriptValue element = TType::Scalar(ElemVar).Default();
        return QVScriptValue::MakeArray(Fixed ? Low : 0, std::vector<QVScriptValue>(size_t(count), element),
                                        ElemVar);
    }
    if (IsIntegerVar(Var))
        return QVScriptValue(int64_t(0));
    switch (Var) {
    case QVVar::Single:
    case QVVar::Double:
        return QVScriptValue(0.0);
    case QVVar::Boolean:
        return QVScriptValue(false);
    case QVVar::String: {
        static const QVScriptValue emptyText{std::string_view()}; // shared, copied on write
        return emptyText;
    }
    default:
        return {};
    }
}

// Arrays are converted by element type alone: the incoming array keeps its own lower bound and
// length, even where the type declares fixed ones. Empty turns into the type's default array.
QVScriptValue CoerceTo(const TType& type, const QVScriptValue& v) {
    if (!type.IsArray)
        return Coerce(type.Var, v);
    const QVScriptArray* a = v.Array();
    if (!a) {
        if (v.IsEmpty())
            return type.Default();
        Fail(std::string("Type mismatch: ") + KindName(v) + " cannot be converted to an array");
    }
    if (type.ElemVar == QVVar::Variant || a->ElementVar == type.ElemVar)
        return v;
    std::vector<QVScriptValue> items;
    items.reserve(a->Items.size());
    for (const auto& item : a->Items)
        items.push_back(Coerce(type.ElemVar, item));
    return QVScriptValue::MakeArray(a->Low, std::move(items), type.ElemVar);
}

// The size is checked first, so a refused text costs no steps. One step pays for 256 bytes: 10000
// bytes cost 39 steps, and fewer than 256 cost none.
void TCallCtx::ChargeText(int64_t bytes, TPos pos) {
    if (bytes > Program->Limits.MaxTextBytes)
        Fail("Text too long: " + std::to_string(bytes) + " bytes, the bound is " +
                 std::to_string(Program->Limits.MaxTextBytes),
             pos);
    Steps -= bytes / 256;
    if (Steps < 0)
        StepsExhausted(pos);
}

// A count can come straight from a script value, as in TArrayMaker, hence the test for negatives.
// One step pays for 16 items, so 100 items cost 6.
void TCallCtx::ChargeItems(int64_t items, TPos pos) {
    if (items < 0 || items > Program->Limits.MaxArrayItems)
        Fail("Array too large: " + std::to_string(items) + " elements, the bound is " +
                 std::to_string(Program->Limits.MaxArrayItems),
             pos);
    Steps -= items / 16;
    if (Steps < 0)
        StepsExhausted(pos);
}

// The stack grows downward, so a local below the limit means the reserve is being used up. The
// depth bound alone cannot tell this, because deeply nested expressions also use native stack
// within one call.
void TCallCtx::CheckStack(TPos pos) const {
    char probe = 0;
    if (&probe < StackLimit)
        Fail("Stack overflow: calls nested too deeply", pos);
}

// Resetting to zero keeps the budget spent: the next Step takes it below zero and throws again.
void TCallCtx::StepsExhausted(TPos pos) {
    Steps = 0;
    throw TScriptError("Script stopped: the step budget of the call is exhausted", pos, true);
}

int TFunction::RequiredCount() const {
    int n = 0;
    for (const auto& p : Params)
        n += p.HasDefault ? 0 : 1;
    return n;
}

int THostRoutine::RequiredCount() const {
    int n = 0;
    for (const auto& p : Params)
        n += p.HasDefault ? 0 : 1;
    return n;
}

namespace {

// Puts the caller's frame back and leaves the reference parameters' values in the arguments,
// on return and on an error alike.
class TFrameSwitch {
public:
    TFrameSwitch(TCallCtx& ctx, const TFunction& fn, QVScriptValue* frame, QVScriptValue* args)
        : ctx(ctx), fn(fn), frame(frame), args(args), saved(ctx.Frame) {
        ctx.Frame = frame;
        ++ctx.Depth;
    }
    // Runs during unwinding as well, so Frame and Depth are right again before a handler further
    // up continues. Reference values are moved out of the frame, so those slots must not be read
    // afterwards, and both frame and args must outlive the guard.
    ~TFrameSwitch() {
        ctx.Frame = saved;
        --ctx.Depth;
        for (size_t i = 0; i < fn.Params.size(); ++i)
            if (fn.Params[i].ByRef)
                args[i] = std::move(frame[i]);
    }
    TFrameSwitch(const TFrameSwitch&) = delete;
    TFrameSwitch& operator=(const TFrameSwitch&) = delete;

private:
    TCallCtx& ctx;
    const TFunction& fn;
    QVScriptValue* frame;
    QVScriptValue* args;
    QVScriptValue* saved;
};

} // namespace

// args must hold one value per parameter. Arguments are converted before the guard exists, so a
// failed conversion leaves Frame and Depth untouched. The flow value of the body is dropped, which
// ends an Exit at this function.
QVScriptValue Invoke(TCallCtx& ctx, const TFunction& fn, QVScriptValue* args, TPos pos) {
    ctx.Step(pos);
    if (ctx.Depth >= ctx.Program->Limits.MaxCallDepth)
        Fail("Too deep recursion: more than " + std::to_string(ctx.Program->Limits.MaxCallDepth) +
                 " nested calls",
             pos);
    ctx.CheckStack(pos);
    TValues frame(fn.Slots.size());
    const size_t params = fn.Params.size();
    for (size_t i = 0; i < params; ++i)
        frame[i] = CoerceTo(fn.Params[i].Type, args[i]);
    for (size_t i = params; i < fn.Slots.size(); ++i)
        if (!fn.Slots[i].IsVariant())
            frame[i] = fn.Slots[i].Default();
    {
        TFrameSwitch guard(ctx, fn, frame.Data(), args);
        fn.Body->Exec(ctx);
    }
    // The result slot lies behind the parameters, so the guard has not moved it away.
    return fn.IsFunction ? CoerceTo(fn.ResultType, frame[size_t(fn.ResultSlot)]) : QVScriptValue();
}

} // namespace se
