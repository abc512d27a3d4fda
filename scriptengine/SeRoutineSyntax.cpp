/*
 * Turns declarations written as Pascal text into engine data: a host routine with its parameters,
 * or a list of enum member names. The text is lexed first; for a routine, a recursive-descent
 * reader then walks the tokens with one shared index. The registry is consulted for enum types and
 * members, so these must be registered before a routine that mentions them is read. Syntax errors
 * travel as exceptions inside and leave as text with a column.
 */
#include "SeRoutineSyntax.h"

#include "SeBuiltins.h"

namespace se {

namespace {

// Each read looks at toks[p], so the token list must end with an End token that p does not pass.
// The registry is held by reference and must outlive the reader. An object is good for one Read,
// as p is not set back.
class TSyntaxReader {
public:
    TSyntaxReader(std::vector<TToken> tokens, const TRegistry& registry)
        : toks(std::move(tokens)), reg(registry) {}

    std::shared_ptr<THostRoutine> Read() {
        auto routine = std::make_shared<THostRoutine>();
        const std::string kind = Upper(Ident("'procedure' or 'function'"));
        if (kind != "PROCEDURE" && kind != "FUNCTION")
            Fail("'procedure' or 'function' expected");
        routine->IsFunction = kind == "FUNCTION";
        routine->Name = Upper(Ident("the routine's name"));
        // Both "Name" and "Name()" give a routine without parameters: the second Accept takes the
        // closing bracket, and the group loop is skipped.
        if (Accept("(") && !Accept(")")) {
            do
                Group(routine->Params);
            while (Accept(";"));
            Expect(")");
        }
        // The result type has to be a known one, but the routine records only that it is a
        // function.
        if (routine->IsFunction) {
            Expect(":");
            Type();
        }
        Accept(";");
        if (toks[p].Kind != TTok::End)
            Fail("unexpected text after the declaration");
        return routine;
    }

private:
    std::vector<TToken> toks;
    const TRegistry& reg;
    size_t p = 0;

    [[noreturn]] void Fail(const std::string& why) const { throw TCompileError(why, toks[p].Pos); }
    bool IsOp(const char* op) const { return toks[p].Kind == TTok::Op && toks[p].Text == op; }
    bool Accept(const char* op) {
        if (!IsOp(op))
            return false;
        ++p;
        return true;
    }
    void Expect(const char* op) {
        if (!Accept(op))
            Fail(std::string("'") + op + "' expected");
    }
    // Checks before moving on, so the error points at the token that did not fit.
    std::string Ident(const char* what) {
        if (toks[p].Kind != TTok::Ident)
            Fail(what + std::string(" expected"));
        return toks[p++].Text;
    }

    TType Type() {
        const std::string name = Upper(Ident("a type"));
        // "array of Byte" reads the element type by recursion and keeps its Var; a bare "array"
        // leaves ElemVar as TType sets it.
        if (name == "ARRAY") {
            TType type;
            type.IsArray = true;
            if (toks[p].Kind == TTok::Ident && Upper(toks[p].Text) == "OF") {
                ++p;
                type.ElemVar = Type().Var;
            }
            return type;
        }
        if (name == "SINGLE" || name == "REAL" || name == "EXTENDED")
            return TType::Scalar(QVVar::Double);
        // Enum values are passed as integers. The lookup uses the upper-case name, so the
        // registry's keys must be upper-case too.
        if (reg.EnumTypes.count(name))
            return TType::Scalar(QVVar::Integer);
        static const std::pair<const char*, int> names[] = {
            {"INTEGER", QVVar::Integer},   {"LONGINT", QVVar::Integer}, {"CARDINAL", QVVar::LongWord},
            {"BYTE", QVVar::Byte},         {"WORD", QVVar::Word},       {"SMALLINT", QVVar::SmallInt},
            {"SHORTINT", QVVar::ShortInt}, {"INT64", QVVar::Int64},     {"DOUBLE", QVVar::Double},
            {"STRING", QVVar::String},     {"BOOLEAN", QVVar::Boolean}, {"VARIANT", QVVar::Variant},
            {"LONGWORD", QVVar::LongWord}, {"DWORD", QVVar::LongWord},  {"ANSISTRING", QVVar::String}};
        for (const auto& [n, var] : names)
            if (name == n)
                return TType::Scalar(var);
        Fail("unknown type '" + name + "'");
    }

    // Reads a constant and converts it to the parameter's type. The minus is consumed first and
    // cleared once a number has used it: "-5" gives -5, while "-cwAddTx" leaves it set and is
    // refused below.
    QVScriptValue Default(const TType& type) {
        bool negative = Accept("-");
        const TToken& t = toks[p++];
        QVScriptValue v;
        if (t.Kind == TTok::Int) {
            v = QVScriptValue(negative ? -t.Int : t.Int);
            negative = false;
        } else if (t.Kind == TTok::Float) {
            v = QVScriptValue(negative ? -t.Float : t.Float);
            negative = false;
        } else if (t.Kind == TTok::Text) {
            v = QVScriptValue(t.Text);
        } else if (t.Kind == TTok::Ident) {
            const std::string upper = Upper(t.Text);
            // Registered enum members are looked up before the built-in constants, so a member
            // wins over a constant of the same name.
            if (auto it = reg.EnumMembers.find(upper); it != reg.EnumMembers.end())
                v = QVScriptValue(it->second);
            else if (!FindBuiltinConstant(upper, v))
                Fail("unknown default value '" + t.Text + "'");
        } else {
            // Steps back so that the error points at the offending token, and so that p stays
            // inside the list when that token is End.
            --p;
            Fail("default value expected");
        }
        if (negative)
            Fail("number expected after '-'");
        // A failed conversion is a script error; it is turned into a compile error here because
        // that is what ParseRoutineSyntax catches.
        try {
            return CoerceTo(type, v);
        } catch (const TScriptError& e) {
            Fail(e.Message);
        }
    }

    void Group(std::vector<TParam>& params) {
        // These words arrive as ordinary identifiers, so they must be tested before the names are
        // read; otherwise "var" would be taken for a parameter's name.
        if (toks[p].Kind == TTok::Ident && (Upper(toks[p].Text) == "VAR" || Upper(toks[p].Text) == "OUT"))
            Fail("var parameters are not offered to host routines");
        if (toks[p].Kind == TTok::Ident && Upper(toks[p].Text) == "CONST")
            ++p;
        std::vector<std::string> names;
        do
            names.push_back(Ident("a parameter name"));
        while (Accept(","));
        TType type;
        if (Accept(":"))
            type = Type();
        TParam param;
        param.Type = type;
        // Looking at the last parameter is enough: once one has a default, each later group must
        // have one too. Arguments can thus be left out only from the end.
        if (Accept("=")) {
            param.HasDefault = true;
            param.Default = Default(type);
        } else if (!params.empty() && params.back().HasDefault) {
            Fail("parameters after one with a default value need defaults too");
        }
        // Names in one group share type and default: "a, b: Integer = 3" adds two integer
        // parameters, each with default 3. Their spelling is kept, unlike the routine's name.
        for (const auto& name : names) {
            param.Name = name;
            params.push_back(param);
        }
    }
};

} // namespace

std::shared_ptr<THostRoutine> ParseRoutineSyntax(std::string_view syntax, const TRegistry& registry,
                                                 std::string& error) {
    try {
        return TSyntaxReader(Lex(syntax, TDialect::Pascal), registry).Read();
    } catch (const TCompileError& e) {
        error = "Bad routine syntax at column " + std::to_string(e.Pos.Column) + ": " + e.Message;
        return nullptr;
    }
}

std::vector<std::string> ParseEnumMembers(std::string_view members, std::string& error) {
    std::vector<std::string> names;
    try {
        const auto tokens = Lex(members, TDialect::Pascal);
        // Each round starts on a name and looks one token ahead, which exists because the name is
        // not End. For "A, B" the comma is skipped by the inner step and the loop's own step lands
        // on B.
        for (size_t i = 0; tokens[i].Kind != TTok::End; ++i) {
            if (tokens[i].Kind != TTok::Ident)
                throw TCompileError("member name expected", tokens[i].Pos);
            names.push_back(tokens[i].Text);
            if (tokens[i + 1].Kind == TTok::Op && tokens[i + 1].Text == ",")
                ++i;
            else if (tokens[i + 1].Kind != TTok::End)
                throw TCompileError("',' expected", tokens[i + 1].Pos);
        }
    } catch (const TCompileError& e) {
        error = "Bad member list at column " + std::to_string(e.Pos.Column) + ": " + e.Message;
        // Names gathered before the error are dropped, so the caller does not get a partial list.
        return {};
    }
    if (names.empty())
        error = "Empty member list";
    return names;
}

} // namespace se
