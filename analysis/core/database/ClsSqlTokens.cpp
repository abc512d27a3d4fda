/*
 * Reads the editor's SQL as tokens, tolerating unfinished text, and answers questions about the
 * caret from the result. AnalyseSql comes first: it runs TokenizeSql, cuts a range from a FROM to
 * the next section word and has ReadReferences collect the tables in it. CompletionName then finds
 * the name before a typed dot, CompletionTable turns that name, perhaps an alias, into a listed
 * table, and InFromRangeAfterName tests the caret against the ranges. Ranges and references hold
 * token indexes and tokens hold text positions, so an analysis fits just the text it was made
 * from.
 */
#include "ClsSqlTokens.h"

#include <algorithm>
#include <array>

namespace lens {

namespace {

// AnalyseSql ends a FROM range at the next of these words, so a word added here also shortens
// ranges.
constexpr std::array SectionWords = {"from", "group", "having", "order", "select", "where"};
constexpr std::array KeywordWords = {"all",    "and",    "any",    "as",    "avg",   "between", "by",
                                     "count",  "create", "delete", "distinct", "exists", "grant", "in",
                                     "index",  "inner",  "insert", "is",    "join",  "left",    "like",
                                     "max",    "min",    "not",    "null",  "on",    "option",  "or",
                                     "outer",  "some",   "table",  "union", "update", "view"};

// Names that follow a table reference as words of the statement, never as its alias.
constexpr std::array ClauseWords = {"cross", "except", "fetch", "for",   "full",   "intersect",
                                    "limit", "natural", "offset", "right", "using", "window"};

bool IsSymbolChar(QChar c) {
    return QStringLiteral("/,.;:()=<>+-*@").contains(c);
}

bool IsNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

template <size_t N>
bool IsOneOf(const QString& word, const std::array<const char*, N>& words) {
    for (const char* w : words)
        if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Is(const TSqlToken& token, TSqlTokenKind kind, const char* text = nullptr) {
    return token.Kind == kind && (!text || token.Text.compare(QLatin1String(text), Qt::CaseInsensitive) == 0);
}

// A name as written: a quoted name without its quotes, doubled quotes single.
QString NameOf(const TSqlToken& token) {
    if (token.Kind == TSqlTokenKind::String && token.Text.startsWith(u'"')) {
        // TokenizeSql ends a string at the line end when no quote closes it, so the last quote may
        // be missing.
        QString inner = token.Text.mid(1);
        if (inner.endsWith(u'"'))
            inner.chop(1);
        return inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return token.Text;
}

bool IsName(const TSqlToken& token) {
    return token.Kind == TSqlTokenKind::Identifier ||
           (token.Kind == TSqlTokenKind::String && token.Text.startsWith(u'"'));
}

// RIGHT, LIMIT and the like are plain Identifier tokens and must be ruled out by word, or FROM t
// LIMIT 5 would get the alias LIMIT. In double quotes such a word is a name again.
bool IsReferenceName(const TSqlToken& token) {
    return IsName(token) && !(token.Kind == TSqlTokenKind::Identifier && IsOneOf(token.Text, ClauseWords));
}

} // namespace

std::vector<TSqlToken> TokenizeSql(const QString& text) {
    std::vector<TSqlToken> tokens;
    const int n = int(text.size());
    int at = 0;
    auto add = [&](TSqlTokenKind kind, int start, int end) {
        tokens.push_back({kind, start, end - start, text.mid(start, end - start)});
    };
    while (at < n) {
        const QChar c = text[at];
        if (c.isSpace()) {
            ++at;
            continue;
        }
        const int start = at;
        if (c == u'"' || c == u'\'') {
            ++at;
            // An open quote stops at the line break, so the lines below it keep their own tokens.
            while (at < n && text[at] != c && text[at] != u'\n' && text[at] != u'\r')
                ++at;
            if (at < n && text[at] == c)
                ++at;
            add(TSqlTokenKind::String, start, at);
        } else if (IsNameStart(c)) {
            while (at < n && IsNameChar(text[at]))
                ++at;
            const QString word = text.mid(start, at - start);
            add(IsOneOf(word, SectionWords)   ? TSqlTokenKind::Section
                : IsOneOf(word, KeywordWords) ? TSqlTokenKind::Keyword
                                              : TSqlTokenKind::Identifier,
                start, at);
        } else if (IsDigit(c)) {
            while (at < n && IsDigit(text[at]))
                ++at;
            bool real = false;
            // The dot belongs to the number only with a digit behind it: "12.5" is one Float,
            // while "12." is an Integer and a Symbol.
            if (at + 1 < n && text[at] == u'.' && IsDigit(text[at + 1])) {
                real = true;
                at += 2;
                while (at < n && IsDigit(text[at]))
                    ++at;
            }
            if (at < n && (text[at] == u'e' || text[at] == u'E')) {
                // The exponent is tried ahead with exp and accepted once a digit follows: "2e+3"
                // is a Float, but "2e" leaves at behind the 2 and gives an Integer and the
                // Identifier "e".
                int exp = at + 1;
                if (exp < n && (text[exp] == u'+' || text[exp] == u'-'))
                    ++exp;
                if (exp < n && IsDigit(text[exp])) {
                    real = true;
                    at = exp;
                    while (at < n && IsDigit(text[at]))
                        ++at;
                }
            }
            add(real ? TSqlTokenKind::Float : TSqlTokenKind::Integer, start, at);
        } else if (text.mid(at, 2) == QLatin1String("/*")) {
            const int close = int(text.indexOf(QLatin1String("*/"), at + 2));
            at = close < 0 ? n : close + 2;
            add(TSqlTokenKind::Comment, start, at);
        } else if (text.mid(at, 2) == QLatin1String("--")) {
            while (at < n && text[at] != u'\n' && text[at] != u'\r')
                ++at;
            add(TSqlTokenKind::Comment, start, at);
        } else if (IsSymbolChar(c)) {
            // Neighbouring symbols form one token, such as "),", which is why ReadReferences looks
            // for a comma with contains. The run halts where a comment opens, so that the comment
            // becomes a token of its own.
            while (at < n && IsSymbolChar(text[at]) && text.mid(at, 2) != QLatin1String("/*") &&
                   text.mid(at, 2) != QLatin1String("--"))
                ++at;
            if (at == start) // a run can begin with "-" of "--" only above
                ++at;
            add(TSqlTokenKind::Symbol, start, at);
        } else {
            ++at;
            add(TSqlTokenKind::Unknown, start, at);
        }
    }
    return tokens;
}

QString TSqlTableRef::TreeText() const {
    if (Kind == Aliased)
        return QStringLiteral("Alias = ( %1 )").arg(Alias);
    return Written;
}

namespace {

// The references of one FROM range, from tokens without comments.
void ReadReferences(const std::vector<TSqlToken>& all, const std::vector<int>& index, TSqlAnalysis& out) {
    // index lists token numbers without the comments, so index[i + 1] is the next meaningful token
    // even when a comment stands between; TableToken and AliasToken store the numbers valid in
    // all.
    size_t i = 0;
    auto tokenAt = [&](size_t k) -> const TSqlToken* { return k < index.size() ? &all[size_t(index[k])] : nullptr; };
    // Cleared once a reference is read and set again by a comma or JOIN, so in FROM a JOIN b ON
    // a.id = b.id the names after ON are passed over. An opening parenthesis leaves it set, and a
    // name behind it is still read.
    bool expect = true; // a reference may begin here
    while (i < index.size()) {
        const TSqlToken& t = *tokenAt(i);
        if (Is(t, TSqlTokenKind::Symbol) && t.Text.contains(u',')) {
            expect = true;
            ++i;
            continue;
        }
        if (Is(t, TSqlTokenKind::Keyword, "join")) {
            expect = true;
            ++i;
            continue;
        }
        if (!expect || !IsReferenceName(t)) {
            ++i;
            continue;
        }
        TSqlTableRef ref;
        ref.Name = NameOf(t);
        ref.Written = t.Text;
        ref.TableToken = index[i];
        size_t next = i + 1;
        const TSqlToken* join = tokenAt(next);
        const TSqlToken* second = tokenAt(next + 1);
        // With o.t@db the first name moves to Owner, t becomes Name, and db is read below as
        // Remote. A first name joined by "@" counts as the owner and takes no remote part.
        if (join && second && Is(*join, TSqlTokenKind::Symbol) && (join->Text == u"." || join->Text == u"@") &&
            IsName(*second)) {
            ref.Kind = TSqlTableRef::OwnerTable;
            ref.Owner = ref.Name;
            ref.Name = NameOf(*second);
            ref.Written += join->Text + second->Text;
            ref.TableToken = index[next + 1];
            next += 2;
            const TSqlToken* at = tokenAt(next);
            const TSqlToken* remote = tokenAt(next + 1);
            if (join->Text == u"." && at && remote && Is(*at, TSqlTokenKind::Symbol) && at->Text == u"@" &&
                IsName(*remote)) {
                ref.Kind = TSqlTableRef::RemoteTable;
                ref.Remote = NameOf(*remote);
                ref.Written += at->Text + remote->Text;
                next += 2;
            }
        }
        // aliasAt looks ahead so that next moves only when a name follows; an AS without one is
        // left for the loop to skip. An alias replaces the kind but keeps the rest: scott.emp AS e
        // is Aliased with Owner scott, Name emp and Written "scott.emp".
        size_t aliasAt = next;
        if (const TSqlToken* as = tokenAt(aliasAt); as && Is(*as, TSqlTokenKind::Keyword, "as"))
            ++aliasAt;
        if (const TSqlToken* alias = tokenAt(aliasAt); alias && IsReferenceName(*alias)) {
            ref.Kind = TSqlTableRef::Aliased;
            ref.Alias = NameOf(*alias);
            ref.AliasToken = index[aliasAt];
            next = aliasAt + 1;
        }
        out.Tables.push_back(ref);
        expect = false;
        i = next;
    }
}

} // namespace

TSqlAnalysis AnalyseSql(const QString& text) {
    TSqlAnalysis analysis;
    analysis.Tokens = TokenizeSql(text);
    const std::vector<TSqlToken>& tokens = analysis.Tokens;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!Is(tokens[i], TSqlTokenKind::Section, "from"))
            continue;
        // SELECT a FROM t WHERE x has tokens 0 to 5 and gives Start 3 and End 4. Nesting is not
        // followed: in FROM (SELECT a FROM t) the first range holds just the opening parenthesis
        // and the second starts at t.
        TSqlRange range{int(i) + 1, int(tokens.size())};
        for (size_t k = i + 1; k < tokens.size(); ++k)
            if (tokens[k].Kind == TSqlTokenKind::Section) {
                range.End = int(k);
                break;
            }
        analysis.FromRanges.push_back(range);
        std::vector<int> index;
        for (int k = range.Start; k < range.End; ++k)
            if (tokens[size_t(k)].Kind != TSqlTokenKind::Comment)
                index.push_back(k);
        ReadReferences(tokens, index, analysis);
        // Continue at the section word that closed the range, since it may be another FROM.
        i = size_t(range.End) - 1;
    }
    return analysis;
}

QString CompletionName(const TSqlAnalysis& analysis, const QString& text, int caret) {
    if (caret <= 2 || caret > text.size() || text[caret - 1] != u'.')
        return {};
    const int last = caret - 2; // the name's last character
    // The token must end exactly at the dot: for "emp." with caret 4, emp covers position 2 and
    // ends at 3. A dot inside a string or comment lies within a longer token and gives nothing.
    for (const TSqlToken& token : analysis.Tokens)
        if (token.Start <= last && last < token.End())
            return token.End() == caret - 1 && IsName(token) ? NameOf(token) : QString();
    return {};
}

std::string CompletionTable(const TSqlAnalysis& analysis, const QString& name,
                            const std::vector<std::string>& tableList) {
    if (name.isEmpty())
        return {};
    QString table = name;
    // An alias wins over a table of the same name, and there is no second try with the name
    // itself. With FROM emp e, the name E and a list holding EMP, the result is EMP, in the list's
    // spelling.
    for (const TSqlTableRef& ref : analysis.Tables)
        if (ref.Kind == TSqlTableRef::Aliased && ref.Alias.compare(name, Qt::CaseInsensitive) == 0) {
            table = ref.Name;
            break;
        }
    for (const std::string& listed : tableList)
        if (QString::fromStdString(listed).compare(table, Qt::CaseInsensitive) == 0)
            return listed;
    return {};
}

bool InFromRangeAfterName(const TSqlAnalysis& analysis, int caret) {
    for (const TSqlRange& range : analysis.FromRanges)
        for (int k = range.Start; k < range.End; ++k) {
            const TSqlToken& token = analysis.Tokens[size_t(k)];
            // Any name in the range counts, aliases and the columns of an ON condition included; a
            // caret inside a name does not.
            if (token.End() == caret && IsName(token))
                return true;
        }
    return false;
}

} // namespace lens
