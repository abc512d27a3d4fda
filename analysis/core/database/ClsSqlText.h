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
// True when the text is exactly one SELECT statement: it begins with SELECT (after blanks and
// comments), and after its end (an optional ";") only blanks and comments follow. Quoted names,
// string literals and comments are skipped; a string literal or double-quoted text holding a backslash (an
// escape on some servers) or a text that does not close counts as not plain.
bool IsSingleSelect(const std::string& sql);
// The columns of a single SELECT without its rows: the statement as a derived table of a query
// that returns none.
std::string ShapeStatement(const std::string& sql);
// A single SELECT without its closing ";" and what follows it, to stand as a derived table.
std::string SelectBody(const std::string& sql);

} // namespace lens
