// SQL texts the program makes or copies: names quoted by a provider's rule (whatever their
// source), the generated SELECT of a table's ticked fields, the test that a copied text is one
// plain SELECT and nothing more, and the form that asks a SELECT for its columns without a row.
#pragma once
#include <string>
#include <vector>

#include "ClsDBTypes.h"

namespace lens {

// The name as one identifier: in double quotes, back quotes or brackets, the closing character
// doubled inside.
std::string QuoteIdentifier(const std::string& name, TQuoteRule rule);
// "SELECT a,b FROM t" with every name quoted; "SELECT NULL FROM t" without fields.
std::string SelectStatement(const std::vector<std::string>& fields, const std::string& table,
                            TQuoteRule rule);
// The quotes inside which a server may take a backslash as an escape (and so end the quoted text
// elsewhere than where its closing character stands).
enum TBackslashEscapes : unsigned {
    beNone = 0,
    beSingleQuotes = 1, // string literals ('...'; PostgreSQL's E'...' and others)
    beDoubleQuotes = 2, // "..." where a server takes it as a string literal (MySQL)
    beAll = beSingleQuotes | beDoubleQuotes,
};
// A provider's: none on SQLite, string literals on PostgreSQL and through ODBC (a double-quoted
// text there is a name, which takes no escape), both on MySQL (its names stand in back quotes).
TBackslashEscapes BackslashEscapesOf(TProviderRoute route);
// True when the text is exactly one SELECT statement: it begins with SELECT (after blanks and
// comments), and after its end (an optional ";") only blanks and comments follow. Quoted names,
// string literals and comments are skipped; quoted text holding a backslash where escapes say the
// server may take it as an escape, or a text that does not close, counts as not plain.
bool IsSingleSelect(const std::string& sql, TBackslashEscapes escapes = beAll);
// The columns of a single SELECT without its rows: the statement as a derived table of a query
// that returns none.
std::string ShapeStatement(const std::string& sql, TBackslashEscapes escapes = beAll);
// A single SELECT without its closing ";" and what follows it, to stand as a derived table.
std::string SelectBody(const std::string& sql, TBackslashEscapes escapes = beAll);
// The table a SELECT reads: the name after its first FROM outside brackets, quotes and comments, a
// quoted name without its quotes (the closing character undoubled), parts joined by "." (as
// "owner.table"). quoted tells whether its last part was quoted. Empty when FROM is followed by no
// name (a derived table) or there is none.
std::string StatementTable(const std::string& sql, bool* quoted = nullptr);

} // namespace lens
