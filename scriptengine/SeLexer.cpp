/*
 * Turns script text in one of four dialects into a flat token vector that ends with an End token.
 * A single cursor walks the source: the main loop skips blanks and comments, then looks at the
 * next character to pick a reader for a name, number, text or operator, and that reader moves the
 * cursor past what it took. The dialect decides which comment marks, number prefixes, quotes and
 * operators count. Lexing stops at the first error, thrown as TCompileError with a line and
 * column.
 */
#include "SeLexer.h"

#include <charconv>

namespace se {

namespace {

// Plain ASCII ranges keep the test independent of the locale. Bytes of accented or other non-ASCII
// letters fail it, so they can stand in texts and comments but not in names.
bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Order matters in this and the next two tables, because MatchOp takes the first entry that fits.
// An operator must come before its own prefixes: with ":" ahead of ":=", an assignment would split
// into ":" and "=".
const char* const pascalOps[] = {":=", "<>", "<=", ">=", "..", "(", ")", "[", "]", ",", ";",
                                 ":",  ".",  "+",  "-",  "*",  "/", "=", "<", ">", "^", "@"};
const char* const cOps[] = {
    ">>>=", ">>>", "<<=", ">>=", "===", "!==", "==", "!=", "<=", ">=", "&&", "||", "<<",
    ">>",   "++",  "--",  "+=",  "-=",  "*=",  "/=", "%=", "&=", "|=", "^=", "->", "::",
    "(",    ")",   "[",   "]",   "{",   "}",   ",",  ";",  ":",  ".",  "?",  "+",  "-",
    "*",    "/",   "%",   "=",   "<",   ">",   "!",  "~",  "&",  "|",  "^"};
const char* const basicOps[] = {"<>", "<=", ">=", "<<", ">>", "(",  ")", "[", "]", ",", ":",
                                ".",  "+",  "-",  "*",  "/",  "\\", "=", "<", ">", "&", "^"};

// One instance serves one run: the cursor and the token vector are never reset, and the source is
// only viewed, so it must stay alive until Run returns.
class TLexer {
public:
    TLexer(std::string_view src, TDialect dialect) : src(src), dialect(dialect) {}

    std::vector<TToken> Run() {
        for (;;) {
            SkipBlanksAndComments();
            if (at >= src.size())
                break;
            Token();
        }
        // Ends the last Basic statement even when the source has no final line break. A source
        // that does end in one gets two Newline tokens in a row, as blank lines do too.
        if (dialect == TDialect::Basic)
            Push(TTok::Newline, "", Here());
        Push(TTok::End, "", Here());
        return std::move(tokens);
    }

private:
    std::string_view src;
    TDialect dialect;
    size_t at = 0;
    int line = 1;
    int column = 1;
    std::vector<TToken> tokens;

    TPos Here() const { return {line, column}; }
    // Past the end this gives a zero byte, which matches no digit, quote or letter test, so
    // lookahead needs no bounds check of its own.
    char Peek(size_t ahead = 0) const { return at + ahead < src.size() ? src[at + ahead] : '\0'; }
    bool Starts(std::string_view s) const { return src.substr(at).starts_with(s); }

    // Does no bounds check, so the caller must know that a character is left. A line feed starts a
    // new line at column 1. UTF-8 continuation bytes (10xxxxxx) leave the column alone, so a
    // two-byte letter counts as one column.
    void Advance() {
        const char c = src[at++];
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    void Advance(size_t n) {
        while (n-- > 0 && at < src.size())
            Advance();
    }

    [[noreturn]] void Error(const std::string& message, TPos pos) const { throw TCompileError(message, pos); }

    void Push(TTok kind, std::string text, TPos pos) {
        TToken t;
        t.Kind = kind;
        t.Text = std::move(text);
        t.Pos = pos;
        tokens.push_back(std::move(t));
    }

    // Comments do not nest: the first closing mark ends the block. An unclosed comment is reported
    // at its opening, since the end of the source would not help to find it.
    void SkipBlock(std::string_view close, TPos start) {
        while (at < src.size() && !Starts(close))
            Advance();
        if (at >= src.size())
            Error("Unterminated comment", start);
        Advance(close.size());
    }

    void SkipToLineEnd() {
        while (at < src.size() && src[at] != '\n')
            Advance();
    }

    void SkipBlanksAndComments() {
        while (at < src.size()) {
            const char c = src[at];
            const TPos pos = Here();
            // Must be tested before the general blank case, which also accepts a line feed and
            // would drop it. In Basic the line end is a token; in the other dialects it is just a
            // blank.
            if (c == '\n' && dialect == TDialect::Basic) {
                Push(TTok::Newline, "", pos);
                Advance();
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                Advance();
            } else if (dialect != TDialect::Basic && Starts("//")) {
                SkipToLineEnd();
            } else if ((dialect == TDialect::Cpp || dialect == TDialect::JScript) && Starts("/*")) {
                SkipBlock("*/", pos);
            } else if (dialect == TDialect::Pascal && c == '{') {
                SkipBlock("}", pos);
            } else if (dialect == TDialect::Pascal && Starts("(*")) {
                SkipBlock("*)", pos);
            } else if (dialect == TDialect::Basic && c == '\'') {
                // Stops in front of the line feed, so the statement before the comment still gets
                // its Newline token.
                SkipToLineEnd();
            } else if (dialect == TDialect::Basic && c == '_' && LineContinues()) {
                Advance();
                SkipToLineEnd();
                // Steps over the line feed without pushing a Newline, which is what joins the two
                // lines.
                if (at < src.size())
                    Advance();
            } else {
                return;
            }
        }
    }

    // Basic: a '_' alone before the end of the line joins the next line.
    bool LineContinues() const {
        // The underscore needs a blank before it, unless it opens the source. Without one it goes
        // on to be read as a name, and so does an underscore followed by anything but blanks on
        // its line, a comment included.
        if (at > 0 && src[at - 1] != ' ' && src[at - 1] != '\t')
            return false;
        for (size_t i = at + 1; i < src.size() && src[i] != '\n'; ++i)
            if (src[i] != ' ' && src[i] != '\t' && src[i] != '\r')
                return false;
        return true;
    }

    void Token() {
        const char c = src[at];
        const TPos pos = Here();
        // Each test below returns after its reader, so the order is a priority list. Prefixed
        // hexadecimal numbers come before plain digits and operators, or "0x1F" would start as a
        // decimal 0 and "&H1F" as the operator "&".
        if (IsIdentStart(c))
            return Identifier(pos);
        if (dialect == TDialect::Pascal && c == '$' && IsHexDigit(Peek(1))) {
            Advance();
            return Number(pos, 16);
        }
        if ((dialect == TDialect::Cpp || dialect == TDialect::JScript) && c == '0' &&
            (Peek(1) == 'x' || Peek(1) == 'X') && IsHexDigit(Peek(2))) {
            Advance(2);
            return Number(pos, 16);
        }
        // Without a hexadecimal digit after the H, the "&" falls through to the operators.
        if (dialect == TDialect::Basic && c == '&' && (Peek(1) == 'H' || Peek(1) == 'h') &&
            IsHexDigit(Peek(2))) {
            Advance(2);
            return Number(pos, 16);
        }
        // A leading point starts a number such as ".5" outside Pascal; there it stays an operator.
        if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)) && dialect != TDialect::Pascal))
            return Number(pos, 10);
        if (dialect == TDialect::Pascal && (c == '\'' || c == '#'))
            return PascalText(pos);
        if (c == '"' && dialect != TDialect::Pascal)
            return dialect == TDialect::Basic ? BasicText(pos) : CText(pos, '"');
        if (c == '\'' && (dialect == TDialect::Cpp || dialect == TDialect::JScript))
            return dialect == TDialect::Cpp ? CChar(pos) : CText(pos, '\'');
        if (c == '#' && (dialect == TDialect::Cpp || dialect == TDialect::JScript))
            Error("Including other script files and preprocessor lines are not supported", pos);
        Operator(pos);
    }

    void Identifier(TPos pos) {
        const size_t start = at;
        while (at < src.size() && (IsIdentStart(src[at]) || IsDigit(src[at])))
            Advance();
        std::string text(src.substr(start, at - start));
        // REM is recognised in any letter case and only as a whole word, because the full name has
        // been read first. No token is pushed, and the main loop simply goes on.
        if (dialect == TDialect::Basic && Upper(text) == "REM") {
            SkipToLineEnd();
            return;
        }
        Push(TTok::Ident, std::move(text), pos);
    }

    // For base 16 the caller has already skipped the prefix and checked that a digit follows. The
    // token's position is that of the prefix, but its text holds the digits alone: "$FF" gives
    // "FF" with the value 255.
    void Number(TPos pos, int base) {
        const size_t start = at;
        if (base == 16) {
            while (at < src.size() && IsHexDigit(src[at]))
                Advance();
            const std::string_view digits = src.substr(start, at - start);
            uint64_t v = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
            if (r.ec != std::errc())
                Error("Number too large", pos);
            Push(TTok::Int, std::string(digits), pos);
            // All 64 bits are accepted, so sixteen F digits become -1. Decimal numbers, in
            // contrast, stop at INT64_MAX.
            tokens.back().Int = int64_t(v);
            return;
        }
        bool isFloat = false;
        while (at < src.size() && IsDigit(src[at]))
            Advance();
        // The point belongs to the number only if a digit follows. In Pascal "1..5" therefore
        // gives 1, ".." and 5.
        if (Peek() == '.' && IsDigit(Peek(1))) {
            isFloat = true;
            Advance();
            while (at < src.size() && IsDigit(src[at]))
                Advance();
        } else if (Peek() == '.' && dialect != TDialect::Pascal && !IsIdentStart(Peek(1)) && Peek(1) != '.') {
            isFloat = true; // "1." in the C family
            Advance();
        }
        // An exponent needs at least one digit, with or without a sign. The two characters skipped
        // are the "e" and either the sign or the first digit.
        if ((Peek() == 'e' || Peek() == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
            isFloat = true;
            Advance(2);
            while (at < src.size() && IsDigit(src[at]))
                Advance();
        }
        const std::string_view text = src.substr(start, at - start);
        // A letter or underscore directly after the digits is an error rather than a new name:
        // "12ab" reports '12a'. This also catches "0x" with no hexadecimal digit after it.
        if (at < src.size() && (IsIdentStart(src[at])))
            Error("Bad number '" + std::string(text) + src[at] + "'", pos);
        Push(isFloat ? TTok::Float : TTok::Int, std::string(text), pos);
        if (isFloat) {
            const auto r = std::from_chars(text.data(), text.data() + text.size(), tokens.back().Float);
            if (r.ec != std::errc())
                Error("Number out of range", pos);
        } else {
            uint64_t v = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
            if (r.ec != std::errc() || v > uint64_t(INT64_MAX))
                Error("Number too large", pos);
            tokens.back().Int = int64_t(v);
        }
    }

    // 'it''s', #13#10, #$0D, and any run of them: one text.
    void PascalText(TPos pos) {
        std::string text;
        for (;;) {
            if (Peek() == '\'') {
                Advance();
                for (;;) {
                    if (at >= src.size() || src[at] == '\n')
                        Error("Unterminated text", pos);
                    // A doubled quote steps over the first and adds the second; a single one ends
                    // this quoted part.
                    if (src[at] == '\'') {
                        if (Peek(1) != '\'')
                            break;
                        Advance();
                    }
                    text += src[at];
                    Advance();
                }
                Advance();
            } else if (Peek() == '#') {
                const TPos codePos = Here();
                Advance();
                int base = 10;
                if (Peek() == '$') {
                    base = 16;
                    Advance();
                }
                const size_t start = at;
                while (at < src.size() && (base == 16 ? IsHexDigit(src[at]) : IsDigit(src[at])))
                    Advance();
                unsigned v = 0;
                const std::string_view digits = src.substr(start, at - start);
                const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
                // A code stands for one byte, so 255 is the limit; "#" with no digits is refused
                // as well.
                if (digits.empty() || r.ec != std::errc() || v > 255)
                    Error("Bad character code", codePos);
                text += char(v);
            } else {
                break;
            }
        }
        Push(TTok::Text, std::move(text), pos);
    }

    // Only a doubled quote is special here. A backslash is an ordinary character, unlike in the C
    // family.
    void BasicText(TPos pos) {
        Advance();
        std::string text;
        for (;;) {
            if (at >= src.size() || src[at] == '\n')
                Error("Unterminated text", pos);
            if (src[at] == '"') {
                if (Peek(1) != '"')
                    break;
                Advance();
            }
            text += src[at];
            Advance();
        }
        Advance();
        Push(TTok::Text, std::move(text), pos);
    }

    // Called with the cursor on the backslash and leaves it after the whole escape. The position
    // passed in is the start of the literal, and errors are reported there.
    char Escape(TPos pos) {
        Advance(); // the backslash
        if (at >= src.size())
            Error("Unterminated text", pos);
        const char c = src[at];
        Advance();
        switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case '0':
            return '\0';
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'v':
            return '\v';
        case 'x': {
            int v = 0, n = 0;
            // Takes two digits at most, so "\x414" is the letter A followed by the digit 4. OR-ing
            // with 0x20 makes the letter lower case first: for "F", 'f' - 'a' + 10 is 15.
            while (n < 2 && IsHexDigit(Peek())) {
                const char h = Peek();
                v = v * 16 + (IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                Advance();
                ++n;
            }
            if (n == 0)
                Error("Bad escape \\x", pos);
            return char(v);
        }
        // An unlisted character stands for itself, which is how an escaped quote or backslash gets
        // into a text.
        default:
            return c;
        }
    }

    void CText(TPos pos, char quote) {
        Advance();
        std::string text;
        for (;;) {
            if (at >= src.size() || src[at] == '\n')
                Error("Unterminated text", pos);
            if (src[at] == quote)
                break;
            if (src[at] == '\\') {
                text += Escape(pos);
                continue;
            }
            text += src[at];
            Advance();
        }
        Advance();
        Push(TTok::Text, std::move(text), pos);
    }

    // Accepts exactly one byte or one escape. A non-ASCII letter takes several bytes in UTF-8 and
    // so fails the closing quote test.
    void CChar(TPos pos) {
        Advance();
        if (at >= src.size() || src[at] == '\n' || src[at] == '\'')
            Error("Bad character literal", pos);
        char c;
        if (src[at] == '\\') {
            c = Escape(pos);
        } else {
            c = src[at];
            Advance();
        }
        if (Peek() != '\'')
            Error("Bad character literal: one character expected", pos);
        Advance();
        Push(TTok::Char, std::string(1, c), pos);
        // Going through unsigned char keeps the value between 0 and 255 where char is signed:
        // '\xFF' gives 255, not -1.
        tokens.back().Int = static_cast<unsigned char>(c);
    }

    template <size_t N> bool MatchOp(const char* const (&ops)[N], TPos pos) {
        for (const char* op : ops) {
            if (Starts(op)) {
                Advance(std::string_view(op).size());
                Push(TTok::Op, op, pos);
                return true;
            }
        }
        return false;
    }

    void Operator(TPos pos) {
        bool found = false;
        if (dialect == TDialect::Pascal)
            found = MatchOp(pascalOps, pos);
        else if (dialect == TDialect::Basic)
            found = MatchOp(basicOps, pos);
        else
            found = MatchOp(cOps, pos);
        if (found)
            return;
        // Unsigned so that a byte above 127 is reported with its positive code. Only printable
        // ASCII is shown as a character, which keeps control bytes and partial UTF-8 out of the
        // message.
        const unsigned char c = static_cast<unsigned char>(src[at]);
        if (c >= 0x20 && c < 0x7F)
            Error(std::string("Unexpected character '") + char(c) + "'", pos);
        Error("Unexpected character (code " + std::to_string(c) + ")", pos);
    }
};

} // namespace

std::vector<TToken> Lex(std::string_view source, TDialect dialect) {
    return TLexer(source, dialect).Run();
}

} // namespace se
