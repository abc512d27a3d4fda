/*
 * Evaluates the operators of a script on variant values. Binary sends each operator to one of four
 * helpers: Join for texts, Arithmetic, Bits, or Order followed by Comparison. Unary and Truth
 * handle single operands and conditions. The dialect decides how far mixed kinds are converted;
 * operands that stay incompatible end in Fail with the operator's position. Integer arithmetic
 * wraps at 64 bits instead of failing.
 */
#include "SeOps.h"

#include <cmath>

#include "SeNumText.h"

namespace se {

// The names are indexed by TKind and must stay in its order; a kind beyond Object falls back to
// the first name.
const char* KindNameOf(const QVScriptValue& v) {
    using K = QVScriptValue::TKind;
    static const char* names[] = {"Empty", "Null", "Integer", "Float", "Boolean", "Text", "Array", "Object"};
    return names[int(v.Kind()) <= int(K::Object) ? int(v.Kind()) : 0];
}

namespace {

// Indexed by TOp, so a new operator needs its text at the same place here. Div and CDiv both show
// as "/".
const char* OpText(TOp op) {
    static const char* texts[] = {"+",   "-",  "*",   "/", "div", "/",  "mod", "shl", "shr", ">>",
                                  "and", "or", "xor", "&", "=",   "<>", "<",   "<=",  ">",   ">="};
    return texts[int(op)];
}

[[noreturn]] void Mismatch(TOp op, const QVScriptValue& a, const QVScriptValue& b, TPos pos) {
    Fail(std::string("Type mismatch: ") + KindNameOf(a) + " " + OpText(op) + " " + KindNameOf(b), pos);
}

// The detour over unsigned makes overflow wrap, where signed overflow would be undefined:
// INT64_MAX + 1 gives INT64_MIN.
int64_t WrapAdd(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) + uint64_t(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) - uint64_t(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) * uint64_t(b));
}

// The combined length is charged before the text is built, so that a refused charge costs no
// allocation.
QVScriptValue Join(TCallCtx& ctx, const std::string& a, const std::string& b, TPos pos) {
    ctx.ChargeText(int64_t(a.size() + b.size()), pos);
    std::string out;
    out.reserve(a.size() + b.size());
    out += a;
    out += b;
    return QVScriptValue(out);
}

QVScriptValue Arithmetic(TOp op, const QVScriptValue& a, const QVScriptValue& b, TDialect dialect, TPos pos) {
    if (!a.IsNumber() || !b.IsNumber())
        Mismatch(op, a, b, pos);
    const bool ints = a.IsInt() && b.IsInt();
    // Settles the C++ slash by its operands: 7 / 2 continues as IntDiv and gives 3, 7 / 2.0 as Div
    // and gives 3.5.
    if (op == TOp::CDiv)
        op = ints ? TOp::IntDiv : TOp::Div;
    switch (op) {
    case TOp::Add:
        return ints ? QVScriptValue(WrapAdd(a.Int(), b.Int())) : QVScriptValue(a.Number() + b.Number());
    case TOp::Sub:
        return ints ? QVScriptValue(WrapSub(a.Int(), b.Int())) : QVScriptValue(a.Number() - b.Number());
    case TOp::Mul:
        return ints ? QVScriptValue(WrapMul(a.Int(), b.Int())) : QVScriptValue(a.Number() * b.Number());
    case TOp::Div:
        // A zero divisor is an error for floats too; the quotient is not left to become INF or
        // NAN.
        if (b.Number() == 0)
            Fail("Division by zero", pos);
        return QVScriptValue(a.Number() / b.Number());
    case TOp::IntDiv:
    case TOp::Mod:
        if (!ints) {
            // Only JScript takes a remainder of floats: 5.5 mod 2 is 1.5. Two integers skip this
            // block in every dialect.
            if (op == TOp::Mod && dialect == TDialect::JScript) {
                if (b.Number() == 0)
                    Fail("Division by zero", pos);
                return QVScriptValue(std::fmod(a.Number(), b.Number()));
            }
            Fail(std::string("Integer operands expected for ") + OpText(op), pos);
        }
        if (b.Int() == 0)
            Fail("Division by zero", pos);
        // INT64_MIN / -1 does not fit into 64 bits and is undefined in C++, for the remainder as
        // well. Here the quotient wraps to INT64_MIN and the remainder is 0.
        if (b.Int() == -1)
            return op == TOp::Mod ? QVScriptValue(int64_t(0)) : QVScriptValue(WrapSub(0, a.Int()));
        // C++ division truncates toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
        return QVScriptValue(op == TOp::Mod ? a.Int() % b.Int() : a.Int() / b.Int());
    default:
        Mismatch(op, a, b, pos);
    }
}

QVScriptValue Bits(TOp op, const QVScriptValue& a, const QVScriptValue& b, TPos pos) {
    // Two Booleans stay Boolean. A Boolean paired with an integer falls through to the mismatch
    // below.
    if (a.IsBool() && b.IsBool() && (op == TOp::And || op == TOp::Or || op == TOp::Xor)) {
        const bool x = a.Bool(), y = b.Bool();
        return QVScriptValue(op == TOp::And ? (x && y) : op == TOp::Or ? (x || y) : (x != y));
    }
    if (!a.IsInt() || !b.IsInt())
        Mismatch(op, a, b, pos);
    const uint64_t x = uint64_t(a.Int());
    const int64_t n = b.Int();
    switch (op) {
    case TOp::And:
        return QVScriptValue(int64_t(x & uint64_t(n)));
    case TOp::Or:
        return QVScriptValue(int64_t(x | uint64_t(n)));
    case TOp::Xor:
        return QVScriptValue(int64_t(x ^ uint64_t(n)));
    case TOp::Shl:
        // C++ leaves shift counts outside 0 to 63 undefined, so they get a fixed result: all bits
        // shifted out.
        return QVScriptValue(n < 0 || n > 63 ? int64_t(0) : int64_t(x << n));
    case TOp::Shr:
        return QVScriptValue(n < 0 || n > 63 ? int64_t(0) : int64_t(x >> n));
    default: // Sar
        // Here the sign fills the vacated bits: -8 by 1 gives -4, and -8 by 64 gives -1.
        return QVScriptValue(n < 0 || n > 63 ? (a.Int() < 0 ? int64_t(-1) : int64_t(0)) : a.Int() >> n);
    }
}

// -1, 0 or 1; 2 when the values are unordered (unequal and not comparable by size).
int Order(const QVScriptValue& a, const QVScriptValue& b, TDialect dialect, TOp op, TPos pos) {
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Integers are compared as such, because a double cannot tell 2^53 from 2^53 + 1.
    if (a.IsInt() && b.IsInt())
        return sign(a.Int(), b.Int());
    if (a.IsNumber() && b.IsNumber()) {
        // Needed before sign, which would report NaN as equal to everything, since neither side is
        // less.
        if (std::isnan(a.Number()) || std::isnan(b.Number()))
            return 2;
        return sign(a.Number(), b.Number());
    }
    if (a.IsText() && b.IsText()) {
        const int c = a.Text().compare(b.Text());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.IsBool() && b.IsBool())
        return sign(int(a.Bool()), int(b.Bool()));
    // In these two dialects a Boolean counts as 0 or 1 beside a number, so true equals 1. Pascal
    // and Basic reach the mismatch at the end.
    const bool loose = dialect == TDialect::JScript || dialect == TDialect::Cpp;
    if (loose && (a.IsBool() || b.IsBool()) && (a.IsNumber() || b.IsNumber() || (a.IsBool() && b.IsBool()))) {
        const double x = a.IsBool() ? double(a.Bool()) : a.Number();
        const double y = b.IsBool() ? double(b.Bool()) : b.Number();
        return sign(x, y);
    }
    // Empty and Null equal each other and differ from any other value; asking which of them is
    // smaller than a real value is a mismatch.
    const bool emptyA = a.IsEmpty() || a.IsNull(), emptyB = b.IsEmpty() || b.IsNull();
    if (emptyA || emptyB) {
        if (emptyA && emptyB)
            return 0;
        if (op == TOp::Eq || op == TOp::Ne)
            return 2;
        Mismatch(op, a, b, pos);
    }
    // Arrays and objects have no size order: 0 or 2 is enough to answer Eq and Ne.
    if ((a.IsArray() && b.IsArray()) || (a.IsObject() && b.IsObject())) {
        if (op != TOp::Eq && op != TOp::Ne)
            Mismatch(op, a, b, pos);
        return (a.IsObject() ? a.List() == b.List() : a.Array() == b.Array()) ? 0 : 2;
    }
    // One side is a text and the other is not, as two texts were compared by their bytes above.
    // "10" equals 10 here, while a text that is no number is unordered, so "abc" < 1 and "abc" > 1
    // are both false.
    if (dialect == TDialect::JScript && (a.IsText() || b.IsText())) {
        const auto x = a.IsText() ? SeNumText::ParseFloat(a.Text()) : std::optional<double>(a.Number());
        const auto y = b.IsText() ? SeNumText::ParseFloat(b.Text()) : std::optional<double>(b.Number());
        if (!x || !y || !(a.IsNumber() || a.IsText()) || !(b.IsNumber() || b.IsText()))
            return 2;
        return sign(*x, *y);
    }
    Mismatch(op, a, b, pos);
}

// An order of 2 makes Ne true and the other five false. That is why Le tests for -1 or 0 and not
// for "not greater".
QVScriptValue Comparison(TOp op, int order) {
    switch (op) {
    case TOp::Eq:
        return QVScriptValue(order == 0);
    case TOp::Ne:
        return QVScriptValue(order != 0);
    case TOp::Lt:
        return QVScriptValue(order == -1);
    case TOp::Le:
        return QVScriptValue(order == -1 || order == 0);
    case TOp::Gt:
        return QVScriptValue(order == 1);
    default:
        return QVScriptValue(order == 1 || order == 0);
    }
}

} // namespace

// Differs from ToText only for Empty, Null and Booleans: "x" + Null gives "xnull".
std::string JsText(const QVScriptValue& v) {
    using K = QVScriptValue::TKind;
    switch (v.Kind()) {
    case K::Empty:
        return "undefined";
    case K::Null:
        return "null";
    case K::Bool:
        return v.Bool() ? "true" : "false";
    default:
        return v.ToText();
    }
}

QVScriptValue Binary(TCallCtx& ctx, TOp op, const QVScriptValue& a, const QVScriptValue& b, TDialect dialect,
                     TPos pos) {
    // Shortcut for the commonest case; Arithmetic would give the same result.
    if (op == TOp::Add && a.IsInt() && b.IsInt())
        return QVScriptValue(WrapAdd(a.Int(), b.Int()));
    switch (op) {
    case TOp::Add:
        if (a.IsText() && b.IsText())
            return Join(ctx, a.Text(), b.Text(), pos);
        // One text is enough in JScript: 1 + "2" gives "12". In the other dialects this pair goes
        // on to Arithmetic and fails there.
        if (dialect == TDialect::JScript && (a.IsText() || b.IsText()))
            return Join(ctx, JsText(a), JsText(b), pos);
        return Arithmetic(op, a, b, dialect, pos);
    case TOp::Sub:
    case TOp::Mul:
    case TOp::Div:
    case TOp::IntDiv:
    case TOp::CDiv:
    case TOp::Mod:
        return Arithmetic(op, a, b, dialect, pos);
    case TOp::Concat:
        if (a.IsArray() || a.IsObject() || b.IsArray() || b.IsObject())
            Mismatch(op, a, b, pos);
        return Join(ctx, a.ToText(), b.ToText(), pos);
    case TOp::Eq:
    case TOp::Ne:
    case TOp::Lt:
    case TOp::Le:
    case TOp::Gt:
    case TOp::Ge:
        return Comparison(op, Order(a, b, dialect, op, pos));
    // What remains are And, Or, Xor and the three shifts.
    default:
        return Bits(op, a, b, pos);
    }
}

// Each case returns when the kind of the operand suits it; a break leads to the shared error at
// the end.
QVScriptValue Unary(TUnaryOp op, const QVScriptValue& v, TDialect dialect, TPos pos) {
    switch (op) {
    case TUnaryOp::Neg:
        if (v.IsInt())
            return QVScriptValue(WrapSub(0, v.Int()));
        if (v.IsFloat())
            return QVScriptValue(-v.Float());
        break;
    case TUnaryOp::Plus:
        if (v.IsNumber())
            return v;
        break;
    // Logical on a Boolean, bitwise on an integer: not 5 is -6. LogicalNot goes through Truth
    // instead and yields a Boolean, so 5 becomes false.
    case TUnaryOp::Not:
        if (v.IsBool())
            return QVScriptValue(!v.Bool());
        if (v.IsInt())
            return QVScriptValue(~v.Int());
        break;
    case TUnaryOp::LogicalNot:
        return QVScriptValue(!Truth(v, dialect, pos));
    case TUnaryOp::BitNot:
        if (v.IsInt())
            return QVScriptValue(~v.Int());
        break;
    }
    Fail(std::string("Type mismatch: operator not applicable to ") + KindNameOf(v), pos);
}

bool Truth(const QVScriptValue& v, TDialect dialect, TPos pos) {
    using K = QVScriptValue::TKind;
    switch (v.Kind()) {
    case K::Bool:
    case K::Int:
        return v.Int() != 0 || v.Bool();
    case K::Float:
        return v.Float() != 0;
    case K::Empty:
        return false;
    default:
        break;
    }
    // Left here are Null, Text, Array and Object. Outside JScript they all fail, Null included,
    // although Empty passes as false.
    if (dialect == TDialect::JScript)
        return v.IsText() ? !v.Text().empty() : !v.IsNull();
    Fail(std::string("Boolean expected, not ") + KindNameOf(v), pos);
}

} // namespace se
