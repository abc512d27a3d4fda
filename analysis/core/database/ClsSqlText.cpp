/*
 * Builds and examines SQL purely as text, without a parse tree. SingleSelectEnd walks a statement
 * once, stepping over quotes and comments; its answer tells IsSingleSelect yes or no, shows
 * SelectBody where to cut, and through SelectBody gives ShapeStatement the query it wraps.
 * StatementTable makes its own walk with the same helpers, QuotedEnd and SkipBlanks. SelectBody
 * does not refuse a text that fails the test, so ask IsSingleSelect first. Nothing is kept between
 * calls.
 */
#include "ClsSqlText.h"

#include <cctype>

namespace lens {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Bytes from 0x80 up count as word characters so that a UTF-8 name stays in one piece; the cast
// matters because isalnum is undefined for a negative char.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Skips blanks and comments from at; false for a block comment that does not close.
bool SkipBlanks(const std::string& s, size_t& at) {
    while (at < s.size()) {
        if (IsBlank(s[at])) {
            ++at;
        } else if (s.compare(at, 2, "--") == 0) {
            const size_t end = s.find('\n', at);
            at = end == std::string::npos ? s.size() : end + 1;
        } else if (s.compare(at, 2, "/*") == 0) {
            // The search starts behind the opening, so its star cannot also serve as the first
            // half of the closing.
            const size_t end = s.find("*/", at + 2);
            if (end == std::string::npos)
                return false;
            at = end + 2;
        } else {
            break;
        }
    }
    return true;
}

constexpr size_t NoSelect = std::string::npos;

bool IsQuote(char c) {
    return c == '\'' || c == '"' || c == '`' || c == '[';
}

// Where the quoted text opened at at closes (a doubled closing character stands for itself), or npos.
size_t QuotedEnd(const std::string& sql, size_t at) {
    const char close = sql[at] == '[' ? ']' : sql[at];
    // For 'it''s' the search stops at 3, sees a second quote at 4, resumes at 5 and returns 6.
    for (size_t end = at + 1;;) {
        end = sql.find(close, end);
        if (end == std::string::npos || end + 1 >= sql.size() || sql[end + 1] != close)
            return end;
        end += 2;
    }
}

// Where the one SELECT of the text ends (its ";" or the end of the text), or NoSelect.
size_t SingleSelectEnd(const std::string& sql, TBackslashEscapes escapes) {
    size_t at = 0;
    if (!SkipBlanks(sql, at))
        return NoSelect;
    static const std::string Select = "select";
    if (sql.size() - at < Select.size())
        return NoSelect;
    for (size_t i = 0; i < Select.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(sql[at + i])) != Select[i])
            return NoSelect;
    at += Select.size();
    // "selected" is refused here, while "select*" and "select(1)" go on, since neither character
    // belongs to a word.
    if (at < sql.size() && IsWordChar(sql[at]))
        return NoSelect; // a longer word
    while (at < sql.size()) {
        const char c = sql[at];
        if (IsQuote(c)) {
            const size_t end = QuotedEnd(sql, at);
            if (end == std::string::npos)
                return NoSelect;
            const bool escaping =
                (c == '\'' && (escapes & beSingleQuotes)) || (c == '"' && (escapes & beDoubleQuotes));
            // A backslash could make the server end the quoted text elsewhere and read everything
            // behind it differently, so the statement is refused. With no backslash find gives
            // npos, which is never below end.
            if (escaping && sql.find('\\', at) < end)
                return NoSelect;
            at = end + 1;
        } else if (sql.compare(at, 2, "--") == 0 || sql.compare(at, 2, "/*") == 0) {
            if (!SkipBlanks(sql, at))
                return NoSelect;
        } else if (c == ';') {
            // The statement ends at its first ";", yet the rest is still checked: more ";", blanks
            // and comments may follow, anything else refuses the text. "SELECT 1;;" gives 8,
            // "SELECT 1; x" gives NoSelect.
            const size_t end = at;
            ++at;
            while (at < sql.size()) {
                if (!SkipBlanks(sql, at))
                    return NoSelect;
                if (at < sql.size() && sql[at] != ';')
                    return NoSelect;
                if (at < sql.size())
                    ++at;
            }
            return end;
        } else {
            ++at;
        }
    }
    return sql.size();
}

} // namespace

// Just the closing character is doubled, as it alone could end the name early: with brackets a]b
// becomes [a]]b], and an opening bracket inside stays single.
std::string QuoteIdentifier(const std::string& name, TQuoteRule rule) {
    char open = '"', close = '"';
    if (rule == TQuoteRule::BackQuotes)
        open = close = '`';
    else if (rule == TQuoteRule::Brackets)
        open = '[', close = ']';
    std::string quoted(1, open);
    for (const char c : name) {
        quoted += c;
        if (c == close)
            quoted += c;
    }
    quoted += close;
    return quoted;
}

// The table is quoted as one identifier, so a dot in it becomes part of the name and does not
// separate an owner.
std::string SelectStatement(const std::vector<std::string>& fields, const std::string& table,
                            TQuoteRule rule) {
    std::string columns;
    for (const std::string& field : fields) {
        if (!columns.empty())
            columns += ',';
        columns += QuoteIdentifier(field, rule);
    }
    return "SELECT " + (columns.empty() ? std::string("NULL") : columns) + " FROM " +
           QuoteIdentifier(table, rule);
}

TBackslashEscapes BackslashEscapesOf(TProviderRoute route) {
    switch (route) {
    case TProviderRoute::Sqlite:
        return beNone;
    case TProviderRoute::MySql:
        return beAll;
    default:
        return beSingleQuotes;
    }
}

bool IsSingleSelect(const std::string& sql, TBackslashEscapes escapes) {
    return SingleSelectEnd(sql, escapes) != NoSelect;
}

std::string SelectBody(const std::string& sql, TBackslashEscapes escapes) {
    const size_t end = SingleSelectEnd(sql, escapes);
    return sql.substr(0, end == NoSelect ? sql.size() : end);
}

// Parentheses are counted so that a subquery's FROM is passed over: SELECT (SELECT max(x) FROM b)
// FROM a gives "a". The returns for a missing FROM or an unclosed quote leave *quoted as it was,
// so the caller must set it beforehand.
std::string StatementTable(const std::string& sql, bool* quoted) {
    // the first FROM at depth 0
    size_t at = 0;
    int depth = 0;
    bool found = false;
    while (at < sql.size() && !found) {
        const char c = sql[at];
        if (IsQuote(c)) {
            const size_t end = QuotedEnd(sql, at);
            if (end == std::string::npos)
                return {};
            at = end + 1;
        } else if (sql.compare(at, 2, "--") == 0 || sql.compare(at, 2, "/*") == 0) {
            if (!SkipBlanks(sql, at))
                return {};
        } else if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            ++at;
        } else if (IsWordChar(c)) {
            // The word is taken whole before it is compared, so valid_from does not match; the
            // length test comes first and keeps the index reads inside the word.
            size_t end = at;
            while (end < sql.size() && IsWordChar(sql[end]))
                ++end;
            found = depth == 0 && end - at == 4 && std::tolower(static_cast<unsigned char>(sql[at])) == 'f' &&
                    std::tolower(static_cast<unsigned char>(sql[at + 1])) == 'r' &&
                    std::tolower(static_cast<unsigned char>(sql[at + 2])) == 'o' &&
                    std::tolower(static_cast<unsigned char>(sql[at + 3])) == 'm';
            at = end;
        } else {
            ++at;
        }
    }
    if (!found)
        return {};
    // the name: parts that are words or quoted names, joined by "."
    std::string name;
    bool lastQuoted = false;
    for (;;) {
        if (!SkipBlanks(sql, at) || at >= sql.size())
            break;
        const char c = sql[at];
        std::string part;
        if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            size_t i = at + 1;
            for (;;) {
                if (i >= sql.size())
                    return {};
                if (sql[i] == close) {
                    if (i + 1 < sql.size() && sql[i + 1] == close) {
                        part += close;
                        i += 2;
                        continue;
                    }
                    break;
                }
                part += sql[i++];
            }
            at = i + 1;
            lastQuoted = true;
        } else if (IsWordChar(c)) {
            const size_t begin = at;
            while (at < sql.size() && IsWordChar(sql[at]))
                ++at;
            part = sql.substr(begin, at - begin);
            lastQuoted = false;
        } else {
            break;
        }
        name += part;
        // Blanks and comments may stand around the dot. FROM dbo . [a]]b] gives "dbo.a]b" with
        // *quoted true, as the last part decides.
        size_t next = at;
        if (!SkipBlanks(sql, next) || next >= sql.size() || sql[next] != '.')
            break;
        name += '.';
        at = next + 1;
    }
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (quoted)
        *quoted = lastQuoted;
    return name;
}

// The line break before the closing parenthesis ends a line comment that may stand last in the
// body; without it the parenthesis would be commented out. The derived table has an alias because
// MySQL, for one, refuses it without.
std::string ShapeStatement(const std::string& sql, TBackslashEscapes escapes) {
    return "SELECT * FROM (\n" + SelectBody(sql, escapes) + "\n) lens_shape WHERE 1=0";
}

} // namespace lens
