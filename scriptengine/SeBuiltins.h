// The built-in routines and constants shared by every dialect.
#pragma once
#include "SeCore.h"

namespace se {

struct TBuiltinArgs {
    TCallCtx& Ctx;
    QVScriptValue* Args; // reference arguments are written back after the call
    size_t Count;
    TPos Pos;
    TDialect Dialect;
};

struct TBuiltin {
    const char* Name;
    int MinArgs;
    int MaxArgs;
    uint32_t RefMask; // arguments passed by reference (bit n: argument n)
    QVScriptValue (*Fn)(TBuiltinArgs&);
};

// By upper-case name; null when there is none.
const TBuiltin* FindBuiltin(const std::string& upperName);
// True, False, Null and the variant type codes (varByte …).
bool FindBuiltinConstant(const std::string& upperName, QVScriptValue& value);
// Names of every built-in routine, for the documentation test.
std::vector<std::string> BuiltinNames();

} // namespace se
