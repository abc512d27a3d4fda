// Splits a script into tokens by the rules of its dialect.
#pragma once
#include <string_view>
#include <vector>

#include "SeCore.h"

namespace se {

enum class TTok : uint8_t {
    Ident,
    Int,
    Float,
    Text,
    Char, // C++ 'c': a character code
    Op,
    Newline, // Basic only: ends a statement
    End
};

struct TToken {
    TTok Kind = TTok::End;
    std::string Text; // identifier or operator as written, text literal's bytes
    int64_t Int = 0;
    double Float = 0;
    TPos Pos;
};

// Throws TCompileError with the position of the first token that cannot be read.
std::vector<TToken> Lex(std::string_view source, TDialect dialect);

} // namespace se
