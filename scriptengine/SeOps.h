// Operators of the core, one rule for all dialects except where a flag says otherwise.
#pragma once
#include "SeCore.h"

namespace se {

enum class TOp : uint8_t {
    Add, Sub, Mul,
    Div,    // always a floating-point quotient
    IntDiv, // integer quotient (div, \)
    CDiv,   // C++: integer quotient of two integers, else floating point
    Mod,
    Shl,
    Shr, // logical, 64 bits
    Sar, // arithmetic, 64 bits
    And, Or, Xor,
    Concat, // Basic &: both sides as text
    Eq, Ne, Lt, Le, Gt, Ge
};
enum class TUnaryOp : uint8_t { Neg, Plus, Not, LogicalNot, BitNot };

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
