// Operators of the core, one rule for all dialects except where a flag says otherwise.
#pragma once
#include "SeCore.h"

namespace se {

enum class TOp : uint8_t {
    Add,
    Sub,
    Mul,
    Div,    // always a floating-point quotient
    IntDiv, // integer quotient (div, \)
    CDiv,   // C++: integer quotient of two integers, else floating point
    Mod,
    Shl,
    Shr, // logical, 64 bits
    Sar, // arithmetic, 64 bits
    And,
    Or,
    Xor,
    Concat, // Basic &: both sides as text
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge
};
enum class TUnaryOp : uint8_t { Neg, Plus, Not, LogicalNot, BitNot };

// Two integers, the common case: false when the operator needs the general path (a division by
// 0 or -1, or an operator that is not defined on integers alone).
inline bool IntegerBinary(TOp op, int64_t a, int64_t b, QVScriptValue& out) {
    const uint64_t x = uint64_t(a), y = uint64_t(b);
    switch (op) {
    case TOp::Add:
        out = QVScriptValue(int64_t(x + y));
        return true;
    case TOp::Sub:
        out = QVScriptValue(int64_t(x - y));
        return true;
    case TOp::Mul:
        out = QVScriptValue(int64_t(x * y));
        return true;
    case TOp::IntDiv:
    case TOp::CDiv:
    case TOp::Mod:
        if (b == 0 || b == -1)
            return false;
        out = QVScriptValue(op == TOp::Mod ? a % b : a / b);
        return true;
    case TOp::And:
        out = QVScriptValue(int64_t(x & y));
        return true;
    case TOp::Or:
        out = QVScriptValue(int64_t(x | y));
        return true;
    case TOp::Xor:
        out = QVScriptValue(int64_t(x ^ y));
        return true;
    case TOp::Eq:
        out = QVScriptValue(a == b);
        return true;
    case TOp::Ne:
        out = QVScriptValue(a != b);
        return true;
    case TOp::Lt:
        out = QVScriptValue(a < b);
        return true;
    case TOp::Le:
        out = QVScriptValue(a <= b);
        return true;
    case TOp::Gt:
        out = QVScriptValue(a > b);
        return true;
    case TOp::Ge:
        out = QVScriptValue(a >= b);
        return true;
    default:
        return false;
    }
}

QVScriptValue Binary(TCallCtx& ctx, TOp op, const QVScriptValue& a, const QVScriptValue& b, TDialect dialect,
                     TPos pos);
QVScriptValue Unary(TUnaryOp op, const QVScriptValue& v, TDialect dialect, TPos pos);
// A condition: Booleans and numbers everywhere (non-zero is true), empty is false; JScript also
// takes texts (non-empty), Null (false), arrays and objects (true).
bool Truth(const QVScriptValue& v, TDialect dialect, TPos pos);
// JScript's text form of a value, for joining with '+'.
std::string JsText(const QVScriptValue& v);
const char* KindNameOf(const QVScriptValue& v);

} // namespace se
