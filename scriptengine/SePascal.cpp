// PascalScript: var/const sections, procedures and functions, the final begin … end.
#include <unordered_set>

#include "SeFrontEnds.h"

namespace se {

namespace {

// Looked up in upper case, so script case does not matter. Words that act as keywords only in some
// places, such as break, exit, forward and otherwise, are absent and stay usable as names. Adding
// one here would break scripts that have a variable of that name.
const std::unordered_set<std::string> pascalReserved = {
    "AND",    "ARRAY",     "BEGIN",   "CASE",     "CONST",  "DIV",  "DO",  "DOWNTO", "ELSE", "END",
    "EXCEPT", "FINALLY",   "FOR",     "FUNCTION", "GOTO",   "IF",   "IN",  "MOD",    "NOT",  "OF",
    "OR",     "PROCEDURE", "PROGRAM", "RAISE",    "REPEAT", "SHL",  "SHR", "THEN",   "TO",   "TRY",
    "TYPE",   "UNTIL",     "USES",    "VAR",      "WHILE",  "WITH", "XOR"};

// A recursive descent parser that builds the tree in one pass: declarations first, then
// statements, which call down through Expression, SimpleExpression, Term and Factor. Each method
// starts at the token after the word that selected it, unless it consumes that word itself, and
// leaves the cursor on the first token it does not own. An error leaves by exception, so nothing
// here resumes after one.
class TPascalParser : public TParser {
public:
    TPascalParser(std::vector<TToken> tokens, const TRegistry& registry, TProgram& program)
        : TParser(std::move(tokens), TDialect::Pascal, registry, program) {}

protected:
    bool IsReserved(const std::string& word) const override { return pascalReserved.count(word) > 0; }

    // The initial values of global variables go into the same block as the main statements, ahead
    // of them, so they run first and in source order. A script may end after its declarations; its
    // body is then just those initial values.
    void ParseProgram() override {
        if (AcceptKw("program")) {
            ExpectName("a program name");
            ExpectOp(";");
        }
        std::vector<TStmtPtr> inits;
        Declarations(true, inits);
        const TPos pos = Where();
        if (AcceptKw("begin")) {
            for (auto& s : StatementList({"end"}))
                inits.push_back(std::move(s));
            ExpectKw("end");
            ExpectOp(".");
        } else if (Tok().Kind != TTok::End) {
            Expected("a declaration or 'begin'");
        }
        Main().Body = MakeBlock(std::move(inits), pos);
    }

private:
    // End of input also counts as a match, so loops that wait for a closing word stop there. The
    // caller's ExpectKw then reports the word that is missing.
    bool AtAny(std::initializer_list<const char*> keywords) const {
        for (const char* k : keywords)
            if (IsKw(k))
                return true;
        return Tok().Kind == TTok::End;
    }

    // Sections may come in any order and repeat. The loop returns at the first token that opens
    // none of them, and the caller decides whether that token is acceptable. Statements that set
    // initial values are appended to inits, which the caller must place before the body's own
    // statements.
    void Declarations(bool global, std::vector<TStmtPtr>& inits) {
        for (;;) {
            if (AcceptKw("var")) {
                // One var word covers several declarations. The section ends at the first token
                // that is no name, which works because begin, const, function and the like are
                // reserved.
                do
                    VarDeclaration(global, inits);
                while (IsName());
            } else if (AcceptKw("const")) {
                do
                    ConstDeclaration(global);
                while (IsName());
            } else if (IsKw("procedure") || IsKw("function")) {
                if (!global)
                    Error("Nested routines are not supported", Where());
                Routine();
            } else if (IsKw("uses")) {
                Error("Including other script files is not supported ('uses')", Where());
            } else if (IsKw("type")) {
                Error("Type declarations are not supported", Where());
            } else {
                return;
            }
        }
    }

    // Keeps each name's own position, so that an error about the third name of a list points at
    // that name and not at the start of the list.
    std::vector<std::pair<std::string, TPos>> NameList() {
        std::vector<std::pair<std::string, TPos>> names;
        do {
            const TPos pos = Where();
            names.emplace_back(ExpectName("a name"), pos);
        } while (AcceptOp(","));
        return names;
    }

    // The names are declared only after the whole line is read, since the type comes last. A
    // variable without an initial value adds no statement to inits.
    void VarDeclaration(bool global, std::vector<TStmtPtr>& inits) {
        const auto names = NameList();
        ExpectOp(":");
        const TType type = ParseType();
        TExprPtr init;
        if (AcceptOp("=")) {
            if (names.size() > 1)
                Error("Only one variable can be initialised at a time", Where());
            init = Expression();
        }
        ExpectOp(";");
        for (const auto& [name, pos] : names) {
            // Moving init inside the loop is sound only because the check above limits an
            // initialised declaration to one name; a second pass would find it empty.
            if (init)
                inits.push_back(DeclareVariable(name, type, pos, std::move(init), global));
            else if (global)
                DeclareGlobal(name, type, pos);
            else
                DeclareLocal(name, type, pos);
        }
    }

    // The value is worked out at compile time, so the expression must reduce to a constant. With a
    // type given the value is converted to it; without one it keeps the type of the expression.
    void ConstDeclaration(bool global) {
        const TPos pos = Where();
        const std::string name = ExpectName("a constant name");
        std::optional<TType> type;
        if (AcceptOp(":"))
            type = ParseType();
        ExpectOp("=");
        const TPos valuePos = Where();
        QVScriptValue value = ConstantValue(Expression());
        if (type) {
            try {
                value = CoerceTo(*type, value);
            } catch (const TScriptError& e) {
                // A failed conversion raises the run-time error type; it is turned into a compile
                // error here so that it carries the position of the value.
                Error(e.Message, valuePos);
            }
        }
        ExpectOp(";");
        DeclareConst(name, std::move(value), pos, global);
    }

    int64_t Bound() {
        const TPos pos = Where();
        const QVScriptValue v = ConstantValue(Expression());
        if (!v.IsInt())
            Error("Integer bound expected", pos);
        return v.Int();
    }

    // For array[1..10] of Integer this gives Fixed with Low 1 and High 10. Without brackets the
    // array is not Fixed, and without "of" the element type keeps its default. Only one dimension
    // is read, and an element that is itself an array is refused.
    TType ParseType() {
        const TPos pos = Where();
        if (AcceptKw("array")) {
            TType type;
            type.IsArray = true;
            if (AcceptOp("[")) {
                type.Fixed = true;
                type.Low = Bound();
                ExpectOp("..");
                type.High = Bound();
                // Tested before the closing bracket is demanded, so that a second dimension gets
                // its own message instead of a plain complaint about a missing ']'.
                if (IsOp(","))
                    Error("Arrays of more than one dimension are not supported", Where());
                ExpectOp("]");
            }
            if (AcceptKw("of")) {
                const TType element = ParseType();
                if (element.IsArray)
                    Error("Arrays of arrays are not supported: use Variant elements", pos);
                type.ElemVar = element.Var;
            }
            CheckArraySize(type, pos);
            return type;
        }
        const std::string name = ExpectName("a type");
        // There is no separate character type: Char is a String here, and is answered before the
        // general type lookup.
        if (Upper(name) == "CHAR")
            return TType::Scalar(QVVar::String);
        if (auto type = TypeNamed(name))
            return *type;
        Error("Unknown type '" + name + "'", pos);
    }

    // Every name in a group gets the same mode, type and default: "a, b: Integer = 0" adds two
    // parameters that both default to 0. A missing parameter list and an empty "()" give the same
    // empty result.
    std::vector<TParam> Parameters() {
        std::vector<TParam> params;
        if (!AcceptOp("("))
            return params;
        if (AcceptOp(")"))
            return params;
        do {
            const bool byRef = AcceptKw("var") || AcceptKw("out");
            // The word const is accepted and dropped: such a parameter is recorded exactly like a
            // plain one, with ByRef false.
            if (!byRef)
                AcceptKw("const");
            const auto names = NameList();
            TType type;
            if (AcceptOp(":"))
                type = ParseType();
            TParam param;
            param.ByRef = byRef;
            param.Type = type;
            if (AcceptOp("=")) {
                const TPos pos = Where();
                param.HasDefault = true;
                try {
                    param.Default = CoerceTo(type, ConstantValue(Expression()));
                } catch (const TScriptError& e) {
                    Error(e.Message, pos);
                }
            } else if (!params.empty() && params.back().HasDefault) {
                Error("Parameters after one with a default value need defaults too", names[0].second);
            }
            for (const auto& [name, pos] : names) {
                param.Name = name;
                params.push_back(param);
            }
        } while (AcceptOp(";"));
        ExpectOp(")");
        return params;
    }

    void Routine() {
        // Must be read before Next, which consumes the word that tells a function from a
        // procedure.
        const bool isFunction = IsKw("function");
        Next();
        const TPos pos = Where();
        const std::string name = ExpectName("a routine name");
        TFunction& f = DeclareFunction(name, pos);
        std::vector<TParam> params = Parameters();
        TType result;
        if (isFunction) {
            ExpectOp(":");
            result = ParseType();
        }
        ExpectOp(";");
        // The signature has to be complete before BeginBody, which makes the parameters and the
        // result into the first locals of the routine.
        f.Params = std::move(params);
        f.IsFunction = isFunction;
        f.ResultType = result;
        // A forward declaration records only the signature and returns before BeginBody, so no
        // body is opened that would need an EndBody.
        if (AcceptKw("forward")) {
            ExpectOp(";");
            return;
        }
        BeginBody(f, pos, "Result");
        // Initial values of local variables lead the body's block, so they are set again on each
        // call.
        std::vector<TStmtPtr> inits;
        Declarations(false, inits);
        const TPos bodyPos = Where();
        ExpectKw("begin");
        for (auto& s : StatementList({"end"}))
            inits.push_back(std::move(s));
        ExpectKw("end");
        ExpectOp(";");
        EndBody(f, MakeBlock(std::move(inits), bodyPos));
    }

    // --- statements ---

    std::vector<TStmtPtr> StatementList(std::initializer_list<const char*> ends) {
        std::vector<TStmtPtr> items;
        for (;;) {
            if (AtAny(ends))
                return items;
            if (TStmtPtr s = Statement())
                items.push_back(std::move(s));
            if (!AcceptOp(";")) {
                if (AtAny(ends))
                    return items;
                Expected("';'");
            }
        }
    }

    // These tokens can follow a statement in some enclosing construct. Finding one where a
    // statement should start means the statement is empty.
    bool AtStatementEnd() const { return IsOp(";") || AtAny({"end", "else", "until", "except", "finally"}); }

    // Returns null for an empty statement, as in "while x do ;", and callers other than
    // StatementList pass that null on as the body. The nesting guard counts each level, so deeply
    // nested scripts are stopped before the native stack runs out.
    TStmtPtr Statement() {
        TNest nest(*this);
        const TPos pos = Where();
        if (AtStatementEnd())
            return nullptr;
        if (AcceptKw("begin")) {
            auto items = StatementList({"end"});
            ExpectKw("end");
            return MakeBlock(std::move(items), pos);
        }
        if (AcceptKw("if"))
            return If(pos);
        if (AcceptKw("while")) {
            TExprPtr cond = Expression();
            ExpectKw("do");
            // The loop scope must be open while the body is parsed, since Jump accepts break and
            // continue only inside one.
            TLoopScope loop(*this);
            TStmtPtr body = Statement();
            return std::make_unique<TLoop>(pos, std::move(cond), false, true, std::move(body), dialect);
        }
        if (AcceptKw("repeat")) {
            std::vector<TStmtPtr> items;
            {
                TLoopScope loop(*this);
                items = StatementList({"until"});
            }
            ExpectKw("until");
            TExprPtr cond = Expression();
            // Pascal's repeat tests after the body and stops when the condition is true, the
            // reverse of while on both counts, hence both flags are swapped.
            return std::make_unique<TLoop>(pos, std::move(cond), true, false,
                                           MakeBlock(std::move(items), pos), dialect);
        }
        if (AcceptKw("for"))
            return For(pos);
        if (AcceptKw("case"))
            return Case(pos);
        if (AcceptKw("try"))
            return Try(pos);
        if (AcceptKw("raise"))
            return Raise(pos);
        // break, continue and exit are not reserved, so one followed by ":=" is an assignment to a
        // variable of that name and falls through to Simple.
        if (IsKw("break") && !IsOp(":=", 1)) {
            Next();
            return Jump(TFlow::Break, pos);
        }
        if (IsKw("continue") && !IsOp(":=", 1)) {
            Next();
            return Jump(TFlow::Continue, pos);
        }
        if (IsKw("exit") && !IsOp(":=", 1))
            return Exit(pos);
        if (IsKw("with") || IsKw("goto"))
            Error("'" + Tok().Text + "' is not supported", pos);
        return Simple(pos);
    }

    // An else goes to the nearest if, because the inner call sees it first: in "if a then if b
    // then x else y" the else belongs to b. A semicolon before else ends the if, and the enclosing
    // list then fails on the stray else.
    TStmtPtr If(TPos pos) {
        TExprPtr cond = Expression();
        ExpectKw("then");
        TStmtPtr then = Statement();
        TStmtPtr otherwise;
        if (AcceptKw("else"))
            otherwise = Statement();
        return std::make_unique<TIf>(pos, std::move(cond), std::move(then), std::move(otherwise), dialect);
    }

    TStmtPtr For(TPos pos) {
        const TPos varPos = Where();
        const std::string name = ExpectName("a loop variable");
        TExprPtr var = Name(name, varPos, true);
        ExpectOp(":=");
        TExprPtr from = Expression();
        const bool down = AcceptKw("downto");
        if (!down)
            ExpectKw("to");
        TExprPtr to = Expression();
        ExpectKw("do");
        TLoopScope loop(*this);
        TStmtPtr body = Statement();
        return std::make_unique<TForRange>(pos, std::move(var), std::move(from), std::move(to), nullptr, down,
                                           std::move(body));
    }

    TStmtPtr Case(TPos pos) {
        auto node = std::make_unique<TCase>(pos, Expression(), dialect);
        ExpectKw("of");
        // "1, 3..5: A;" becomes one clause with two labels: Low 1 with no High, and Low 3 with
        // High 5. The semicolon after the last clause is optional; without it the loop breaks, and
        // only an else part or end may follow.
        while (!AtAny({"else", "otherwise", "end"})) {
            TCase::TClause clause;
            do {
                TCase::TLabel label;
                label.Low = Expression();
                if (AcceptOp(".."))
                    label.High = Expression();
                clause.Labels.push_back(std::move(label));
            } while (AcceptOp(","));
            ExpectOp(":");
            clause.Body = Statement();
            node->Clauses.push_back(std::move(clause));
            if (!AcceptOp(";"))
                break;
        }
        const TPos elsePos = Where();
        if (AcceptKw("else") || AcceptKw("otherwise"))
            node->Else = MakeBlock(StatementList({"end"}), elsePos);
        ExpectKw("end");
        return node;
    }

    // One try takes either except or finally, not both. Using the two together needs one try
    // nested in another.
    TStmtPtr Try(TPos pos) {
        auto node = std::make_unique<TTry>(pos);
        node->Body = MakeBlock(StatementList({"except", "finally"}), pos);
        const TPos handlerPos = Where();
        if (AcceptKw("except")) {
            if (IsKw("on"))
                Error("'on … do' handlers are not supported: use ExceptionMessage", Where());
            node->Handler = MakeBlock(StatementList({"end"}), handlerPos);
        } else {
            ExpectKw("finally");
            node->Finally = MakeBlock(StatementList({"end"}), handlerPos);
        }
        ExpectKw("end");
        return node;
    }

    TStmtPtr Raise(TPos pos) {
        if (AtStatementEnd())
            return std::make_unique<TRaise>(pos, nullptr);
        // Exception.Create(text) is recognised by its tokens and reduced to its argument, so the
        // node holds just the message. The three Next calls skip the word, the dot and Create.
        if (IsKw("Exception") && IsOp(".", 1) && Upper(Tok(2).Text) == "CREATE") {
            Next();
            Next();
            Next();
            ExpectOp("(");
            TExprPtr message = Expression();
            ExpectOp(")");
            return std::make_unique<TRaise>(pos, std::move(message));
        }
        return std::make_unique<TRaise>(pos, Expression());
    }

    TStmtPtr Exit(TPos pos) {
        Next();
        if (AcceptOp("(")) {
            if (!fn->IsFunction)
                Error("Exit with a value outside a function", pos);
            TExprPtr value = Expression();
            ExpectOp(")");
            // The value travels with the function's result slot and type.
            return std::make_unique<TReturn>(pos, std::move(value), fn->ResultSlot, fn->ResultType);
        }
        // Built directly and not through Jump, because leaving a routine needs no loop around it.
        return std::make_unique<TJump>(pos, TFlow::Exit);
    }

    // An assignment or a call.
    TStmtPtr Simple(TPos pos) {
        // Assigning to the function's own name sets its result, in the same slot that Result
        // names. It applies only when ":=" follows directly; elsewhere the name is an ordinary
        // reference or call, so recursion still works.
        if (IsName() && fn->IsFunction && IsOp(":=", 1) && Upper(Tok().Text) == Upper(fn->Name)) {
            Next();
            Next();
            return std::make_unique<TAssign>(pos, LocalRef(fn->ResultSlot, pos), Expression(), std::nullopt,
                                             dialect);
        }
        TExprPtr target = Designator();
        if (AcceptOp(":=")) {
            target = RequireLValue(std::move(target), "a variable");
            return std::make_unique<TAssign>(pos, std::move(target), Expression(), std::nullopt, dialect);
        }
        return std::make_unique<TExprStmt>(pos, std::move(target));
    }

    // --- expressions ---

    TExprPtr Expression() {
        TNest nest(*this);
        TExprPtr left = SimpleExpression();
        static const std::pair<const char*, TOp> relations[] = {{"=", TOp::Eq},  {"<>", TOp::Ne},
                                                                {"<=", TOp::Le}, {">=", TOp::Ge},
                                                                {"<", TOp::Lt},  {">", TOp::Gt}};
        for (const auto& [op, code] : relations) {
            if (IsOp(op)) {
                const TPos pos = Next().Pos;
                return MakeBinary(code, std::move(left), SimpleExpression(), pos);
            }
        }
        return left;
    }

    // or and xor share a level with + and -, grouped from the left: "10 - 3 - 2" is 5, and "a or b
    // + c" is (a or b) + c.
    TExprPtr SimpleExpression() {
        return ParseLevel({{"+", false, TOp::Add},
                           {"-", false, TOp::Sub},
                           {"or", true, TOp::Or, TLevelKind::Or},
                           {"xor", true, TOp::Xor}},
                          [this] { return Term(); });
    }

    // Equal precedence from left to right also holds here: "7 div 2 * 2" is 3 * 2, which gives 6.
    TExprPtr Term() {
        return ParseLevel({{"*", false, TOp::Mul},
                           {"/", false, TOp::Div},
                           {"div", true, TOp::IntDiv},
                           {"mod", true, TOp::Mod},
                           {"and", true, TOp::And, TLevelKind::And},
                           {"shl", true, TOp::Shl},
                           {"shr", true, TOp::Shr}},
                          [this] { return Factor(); });
    }

    TExprPtr Factor() {
        TNest nest(*this);
        const TPos pos = Where();
        // A prefix applies to one factor only, so "not a = b" means (not a) = b. Repeated prefixes
        // recurse through Factor and are counted by the nesting guard.
        if (TExprPtr e = PrefixOperator({{"not", TUnaryOp::Not}, {"-", TUnaryOp::Neg}, {"+", TUnaryOp::Plus}},
                                        [this] { return Factor(); }))
            return e;
        if (TExprPtr literal = LiteralAtCursor())
            return literal;
        if (AcceptOp("(")) {
            TExprPtr e = Expression();
            ExpectOp(")");
            // Only parenthesised expressions and names go on to Postfix; literals and array
            // literals return as they are.
            return Postfix(std::move(e));
        }
        if (AcceptOp("[")) {
            return ArrayLiteral(Arguments("]"), pos);
        }
        if (IsName())
            return Designator();
        Expected("an expression");
    }

    TExprPtr ArgumentExpression() override { return Expression(); }

    TExprPtr Designator() {
        const TPos pos = Where();
        const std::string name = ExpectName("a name");
        // The name is already consumed, so the dot is the current token and Create the one after
        // it. This is checked before the name is treated as a variable or call.
        if (Upper(name) == "TSTRINGLIST" && IsOp(".") && Upper(Tok(1).Text) == "CREATE") {
            Next();
            Next();
            return std::make_unique<TNewList>(pos);
        }
        TExprPtr e = AcceptOp("(") ? Call(name, Arguments(")"), pos) : Name(name, pos);
        return Postfix(std::move(e));
    }

    // Wraps the expression once per suffix, so "a[1, 2].b" builds the same tree as "a[1][2].b".
    // Empty brackets are an error.
    TExprPtr Postfix(TExprPtr e) {
        for (;;) {
            const TPos pos = Where();
            if (AcceptOp("[")) {
                std::vector<TExprPtr> keys = Arguments("]");
                for (auto& key : keys)
                    e = MakeIndex(std::move(e), std::move(key), pos);
                if (keys.empty())
                    Error("Index expected", pos);
            } else if (AcceptOp(".")) {
                e = MemberAfterDot(std::move(e));
            } else {
                return e;
            }
        }
    }
};

} // namespace

std::unique_ptr<TParser> MakePascalParser(std::vector<TToken> tokens, const TRegistry& registry,
                                          TProgram& program) {
    return std::make_unique<TPascalParser>(std::move(tokens), registry, program);
}

} // namespace se
