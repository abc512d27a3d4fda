// The SQL editor's own reading of its text, for the syntax tree, the table and alias marks and the
// field completion: tokens by the editor's rules, the ranges each section word opens, and the
// table references of every FROM range (table, owner.table or owner@table, owner.table@remotedb,
// and a table with its alias, with or without AS). Nothing here runs or changes SQL.
#pragma once
#include <QString>
#include <string>
#include <vector>

namespace lens {

enum class TSqlTokenKind : int {
    Unknown = 0,
    Comment = 1,
    Identifier = 2,
    Symbol = 3,
    String = 4,
    Integer = 5,
    Float = 6,
    Section = 7, // from, group, having, order, select, where
    Keyword = 8,
};

struct TSqlToken {
    TSqlTokenKind Kind = TSqlTokenKind::Unknown;
    int Start = 0; // in UTF-16 units of the text
    int Length = 0;
    QString Text;
    int End() const { return Start + Length; }
};

// Rules in the order they are tried: a string from a double quote (or a single quote) to the next
// one or the line end, a name (a letter or "_", then letters, digits and "_"), a float, an
// integer, a comment (from "/*" to "*/" or the text's end, or from "--" to the line's end), and a
// run of the symbol characters / , . ; : ( ) = < > + - * @. Blanks separate; any other
// character is a token of its own of kind Unknown.
std::vector<TSqlToken> TokenizeSql(const QString& text);

struct TSqlTableRef {
    enum TKind { Table, OwnerTable, RemoteTable, Aliased };
    TKind Kind = Table;
    QString Owner;
    QString Name; // the table
    QString Remote;
    QString Alias;
    QString Written;    // the reference as written: "t", "o.t", "o.t@db"
    int TableToken = 0; // token index of the table name
    int AliasToken = -1;
    // The syntax tree's text: the reference as written, or "Alias = ( a )".
    QString TreeText() const;
};

struct TSqlRange {
    int Start = 0; // first token after the section word
    int End = 0;   // one past the last token
};

struct TSqlAnalysis {
    std::vector<TSqlToken> Tokens;
    std::vector<TSqlRange> FromRanges;
    std::vector<TSqlTableRef> Tables; // in text order
};

TSqlAnalysis AnalyseSql(const QString& text);

// The name before a "." just typed: caret is the number of characters before the caret, the
// character before it must be "." and the token ending at the "." a name (a quoted name without
// its quotes). Empty when there is none or caret is 2 or less.
QString CompletionName(const TSqlAnalysis& analysis, const QString& text, int caret);
// The database's own name of the table a completion name stands for: an alias of the text (the
// first in text order, any letter case) names its table, else the name is a table; either is
// looked up in the database's list without regard to case. Empty when the list has none.
std::string CompletionTable(const TSqlAnalysis& analysis, const QString& name,
                            const std::vector<std::string>& tableList);
// Whether the caret stands right behind a name inside a FROM range.
bool InFromRangeAfterName(const TSqlAnalysis& analysis, int caret);

} // namespace lens
