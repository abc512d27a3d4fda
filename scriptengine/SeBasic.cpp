// BasicScript: line-oriented statements, Dim/Const, Sub and Function, If … End If, Select Case,
// For … Next, the Do and While loops, Try … End Try.
#include <functional>
#include <unordered_set>

#include "SeFrontEnds.h"

namespace se {

namespace {

// The words are stored in upper case and looked up exactly, so only an upper-case word can match.
// Type names such as LONG and OBJECT are absent because ParseAsType reads them as ordinary names.
// GOTO is listed although no statement offers it; Statement tests for it to give its own message.
const std::unordered_set<std::string> basicReserved = {
    "AND",   "AS",      "BYREF",  "BYVAL",  "CALL",   "CASE",  "CATCH",   "CONST", "CONTINUE",
    "DIM",   "DO",      "ELSE",   "ELSEIF", "END",    "EXIT",  "FINALLY", "FOR",   "FUNCTION",
    "GOTO",  "IF",      "IS",     "LOOP",   "MOD",    "NEW",   "NEXT",    "NOT",   "OPTIONAL",
    "OR",    "PRIVATE", "PUBLIC", "RETURN", "SELECT", "SET",   "STEP",    "SUB",   "THEN",
    "THROW", "TO",      "TRY",    "UNTIL",  "WEND",   "WHILE", "XOR"};

// The methods share one token cursor. The method for a construct is mostly entered just past its
// leading keyword and returns with the cursor on the first token it did not use. EndOfStatement
// relies on that to notice leftovers on a line. Blocks nest through the recursion between
// Statement and Body.
class TBasicParser : public TParser {
public:
    TBasicParser(std::vector<TToken> tokens, const TRegistry& registry, TProgram& program)
        : TParser(std::move(tokens), TDialect::Basic, registry, program) {}

protected:
    bool IsReserved(const std::string& word) const override { return basicReserved.count(word) > 0; }

    // Statements at the top level become the body of Main, in source order. A routine is stored in
    // its own TFunction instead, so it may stand between two statements without becoming part of
    // the main flow.
    void ParseProgram() override {
        std::vector<TStmtPtr> items;
        const TPos pos = Where();
        for (;;) {
            SkipSeparators();
            if (Tok().Kind == TTok::End)
                break;
            if (IsRoutineStart()) {
                Routine();
                continue;
            }
            // Const returns null because a constant leaves nothing to run. The test keeps such
            // nulls out of the block, here and in Body and LineStatements.
            if (TStmtPtr s = Statement())
                items.push_back(std::move(s));
            // Two statements on one line need a ':' between them: 'a = 1 b = 2' stops here, with
            // the cursor on b.
            EndOfStatement();
        }
        Main().Body = MakeBlock(std::move(items), pos);
    }

private:
    using TEnd = std::function<bool()>;

    // The end of the input counts as a separator, so the last line needs no line break.
    // SkipSeparators does not move past it, so each loop that calls it must recognise the end of
    // the input or fail on it.
    bool AtSeparator() const { return Tok().Kind == TTok::Newline || IsOp(":") || Tok().Kind == TTok::End; }

    void SkipSeparators() {
        while (Tok().Kind == TTok::Newline || IsOp(":"))
            Next();
    }

    void EndOfStatement() {
        if (!AtSeparator())
            Expected("the end of the statement");
    }

    // Looks at two tokens and consumes neither. Both words must fit, so an 'End If' inside a Sub
    // cannot be taken for the end of the Sub.
    bool IsEnd(const char* what) const { return IsKw("end") && IsKw(what, 1); }

    // Looks one token further when 'Public' or 'Private' comes first, and leaves the cursor in
    // place so that Routine can read the modifier itself.
    bool IsRoutineStart() const {
        const size_t at = (IsKw("public") || IsKw("private")) ? 1 : 0;
        return IsKw("sub", at) || IsKw("function", at);
    }

    // Statements up to the one that atEnd recognises (not consumed).
    TStmtPtr Body(const TEnd& atEnd, const char* what) {
        const TPos pos = Where();
        std::vector<TStmtPtr> items;
        for (;;) {
            SkipSeparators();
            // This test comes before Statement is tried, so an unclosed block is reported by the
            // terminator it lacks, for example 'End If', and not as a bad statement.
            if (Tok().Kind == TTok::End)
                Expected(what);
            // The predicate is asked only at the start of a statement, so a word in the middle of
            // a line cannot close the block. The terminator is left for the caller, which may have
            // to tell several apart, as If does with 'ElseIf', 'Else' and 'End If'.
            if (atEnd())
                break;
            if (IsRoutineStart())
                Error("Routines must be declared at the top level", Where());
            if (TStmtPtr s = Statement())
                items.push_back(std::move(s));
            EndOfStatement();
        }
        return MakeBlock(std::move(items), pos);
    }

    void ExpectEnd(const char* what) {
        if (!IsEnd(what))
            Expected(std::string("'End ") + what + "'");
        Next();
        Next();
    }

    // --- declarations ---

    TType ParseAsType(bool& isNew) {
        // Reset first, so that the caller gets a definite answer also when there is no 'As' and
        // the default TType is returned. Callers that cannot take an object must test the flag
        // themselves.
        isNew = false;
        if (!AcceptKw("as"))
            return TType();
        if (AcceptKw("new")) {
            isNew = true;
            const TPos pos = Where();
            if (Upper(ExpectName("a class name")) != "TSTRINGLIST")
                Error("Unknown class: only TStringList is offered", pos);
            return TType::Scalar(QVVar::Object);
        }
        const TPos pos = Where();
        const std::string name = ExpectName("a type");
        const std::string upper = Upper(name);
        // The Basic names are tested before TypeNamed, so they win over any meaning it may give
        // them. 'Object' yields the same default TType as leaving out the 'As' clause.
        if (upper == "LONG")
            return TType::Scalar(QVVar::Integer);
        if (upper == "SHORT")
            return TType::Scalar(QVVar::SmallInt);
        if (upper == "OBJECT")
            return TType();
        if (auto type = TypeNamed(name))
            return *type;
        Error("Unknown type '" + name + "'", pos);
    }

    // Dim a [(n)] [As T] [= v], …
    TStmtPtr Dim(TPos pos) {
        std::vector<TStmtPtr> items;
        do {
            const TPos namePos = Where();
            const std::string name = ExpectName("a variable name");
            bool isArray = false;
            TType bounds;
            if (AcceptOp("(")) {
                isArray = true;
                bounds.IsArray = true;
                // 'Dim a(9)' sets Fixed and a High of 9, while 'Dim a()' leaves both at their
                // defaults. The bound is evaluated during parsing, so it must be a constant
                // integer expression; a variable cannot size the array here.
                if (!IsOp(")")) {
                    const TPos boundPos = Where();
                    const QVScriptValue high = ConstantValue(Expression());
                    if (!high.IsInt())
                        Error("Integer bound expected", boundPos);
                    bounds.Fixed = true;
                    bounds.High = high.Int();
                    if (IsOp(","))
                        Error("Arrays of more than one dimension are not supported", Where());
                }
                ExpectOp(")");
            }
            bool isNew = false;
            TType type = ParseAsType(isNew);
            if (isArray) {
                if (isNew)
                    Error("New makes one object, not an array", namePos);
                // The type after 'As' describes the elements, so its code moves into ElemVar and
                // the array type takes its place.
                bounds.ElemVar = type.Var;
                type = bounds;
            }
            TExprPtr init;
            // With 'As New' the new list is the initial value and a following '=' is not read, so
            // the end-of-statement check rejects it.
            if (isNew)
                init = std::make_unique<TNewList>(namePos);
            else if (AcceptOp("="))
                init = Expression();
            // Each name in the list becomes a declaration of its own, in order. Its initialiser
            // has already been parsed by the time the name is declared.
            items.push_back(DeclareVariable(name, type, namePos, std::move(init), InMain(), false));
        } while (AcceptOp(","));
        return MakeBlock(std::move(items), pos);
    }

    // Constants are evaluated and converted to their declared type during parsing. A value that
    // does not fit is therefore reported before the script runs, at the position of the value and
    // not of the name.
    void Const() {
        do {
            const TPos pos = Where();
            const std::string name = ExpectName("a constant name");
            bool isNew = false;
            const TType type = ParseAsType(isNew);
            if (isNew)
                Error("A constant cannot be an object", pos);
            ExpectOp("=");
            const TPos valuePos = Where();
            QVScriptValue value = ConstantValue(Expression());
            try {
                value = CoerceTo(type, value);
            } catch (const TScriptError& e) {
                Error(e.Message, valuePos);
            }
            DeclareConst(name, std::move(value), pos, InMain());
        } while (AcceptOp(","));
    }

    std::vector<TParam> Parameters() {
        std::vector<TParam> params;
        // Missing parentheses and empty ones both mean no parameters, so 'Sub Run' and 'Sub Run()'
        // declare the same thing.
        if (!AcceptOp("("))
            return params;
        if (AcceptOp(")"))
            return params;
        do {
            TParam param;
            const bool optional = AcceptKw("optional");
            // 'ByVal' is accepted and changes nothing: without 'ByRef' the flag simply keeps its
            // default.
            if (AcceptKw("byref"))
                param.ByRef = true;
            else
                AcceptKw("byval");
            const TPos pos = Where();
            param.Name = ExpectName("a parameter name");
            const bool isArray = AcceptOp("(");
            if (isArray)
                ExpectOp(")");
            bool isNew = false;
            param.Type = ParseAsType(isNew);
            if (isNew)
                Error("New is not allowed here", pos);
            // The parentheses stand before the 'As' clause, so the element type is known only now
            // and the array type is built afterwards.
            if (isArray) {
                TType array;
                array.IsArray = true;
                array.ElemVar = param.Type.Var;
                param.Type = array;
            }
            if (AcceptOp("=")) {
                const TPos valuePos = Where();
                param.HasDefault = true;
                try {
                    param.Default = CoerceTo(param.Type, ConstantValue(Expression()));
                } catch (const TScriptError& e) {
                    Error(e.Message, valuePos);
                }
            } else if (optional || (!params.empty() && params.back().HasDefault)) {
                // Once one parameter has a default, the ones after it need one too, even without
                // the word 'Optional': '(a, b = 1, c)' fails at c. This keeps the parameters that
                // a call may omit at the end of the list.
                Error("An optional parameter needs a default value", pos);
            }
            params.push_back(std::move(param));
        } while (AcceptOp(","));
        ExpectOp(")");
        return params;
    }

    void Routine() {
        if (!AcceptKw("public"))
            AcceptKw("private");
        const bool isFunction = IsKw("function");
        Next();
        const TPos pos = Where();
        const std::string name = ExpectName("a routine name");
        // The name is declared before the parameters and the body are parsed, so the body can
        // already refer to its own routine. Parameters and result type are filled in before
        // BeginBody starts the body.
        TFunction& f = DeclareFunction(name, pos);
        f.Params = Parameters();
        f.IsFunction = isFunction;
        bool isNew = false;
        f.ResultType = isFunction ? ParseAsType(isNew) : TType();
        if (isNew)
            Error("New is not allowed here", pos);
        BeginBody(f, pos, resultSlotName);
        const char* end = isFunction ? "function" : "sub";
        TStmtPtr body = Body([&] { return IsEnd(end); }, isFunction ? "'End Function'" : "'End Sub'");
        ExpectEnd(end);
        EndBody(f, std::move(body));
    }

    // --- statements ---

    TStmtPtr Statement() {
        TNest nest(*this);
        const TPos pos = Where();
        // The leading keyword is consumed before the method for the construct is called. That is
        // why pos is taken first and passed along: it gives the node the place of the keyword.
        if (AcceptKw("dim"))
            return Dim(pos);
        if (AcceptKw("const")) {
            Const();
            return nullptr;
        }
        if (AcceptKw("if"))
            return If(pos);
        if (AcceptKw("for"))
            return For(pos);
        if (AcceptKw("do"))
            return Do(pos);
        if (AcceptKw("while")) {
            TExprPtr cond = Expression();
            TLoopScope loop(*this);
            TStmtPtr body = Body([&] { return IsKw("wend") || IsEnd("while"); }, "'Wend'");
            if (!AcceptKw("wend"))
                ExpectEnd("while");
            // The two flags are until and testFirst, as in Do: the loop runs while the condition
            // holds and tests it before the first pass.
            return std::make_unique<TLoop>(pos, std::move(cond), false, true, std::move(body), dialect);
        }
        if (AcceptKw("select"))
            return Select(pos);
        if (AcceptKw("exit"))
            return Exit(pos);
        if (AcceptKw("continue")) {
            if (!AcceptKw("for") && !AcceptKw("do") && !AcceptKw("while"))
                Expected("'For', 'Do' or 'While'");
            return Jump(TFlow::Continue, pos);
        }
        if (AcceptKw("return"))
            return Return(pos);
        if (AcceptKw("try"))
            return Try(pos);
        if (AcceptKw("throw"))
            return std::make_unique<TRaise>(pos, Expression());
        if (AcceptKw("call")) {
            TExprPtr call = Designator(false);
            return std::make_unique<TExprStmt>(pos, std::move(call));
        }
        // 'Set' is swallowed, so 'Set a = b' goes the same way as 'a = b'.
        AcceptKw("set");
        if (IsKw("goto"))
            Error("'GoTo' is not supported", pos);
        return Simple(pos);
    }

    TStmtPtr If(TPos pos) {
        TExprPtr cond = Expression();
        ExpectKw("then");
        // What follows 'Then' picks the form. 'If a Then b = 1' is the single-line form, while a
        // line break or a ':' right after 'Then' starts a block that needs 'End If'.
        if (Tok().Kind != TTok::Newline && !IsOp(":")) {
            // single-line If: statements up to Else or the end of the line
            TStmtPtr then = LineStatements();
            TStmtPtr otherwise;
            if (AcceptKw("else"))
                otherwise = LineStatements();
            // The single-line form may close with 'End If' on the same line but does not have to.
            AcceptEnd("if");
            return std::make_unique<TIf>(pos, std::move(cond), std::move(then), std::move(otherwise),
                                         dialect);
        }
        auto atBranchEnd = [&] { return IsKw("elseif") || IsKw("else") || IsEnd("if"); };
        TStmtPtr then = Body(atBranchEnd, "'End If'");
        TStmtPtr otherwise;
        const TPos elsePos = Where();
        if (AcceptKw("elseif")) {
            // 'ElseIf' is parsed as a nested If in the else branch. The innermost call reads the
            // one 'End If' that closes the whole chain, so this call must return without expecting
            // another. 'If a … ElseIf b … Else … End If' becomes If(a, …, If(b, …, …)).
            otherwise = If(elsePos);
            return std::make_unique<TIf>(pos, std::move(cond), std::move(then), std::move(otherwise),
                                         dialect);
        }
        if (AcceptKw("else"))
            otherwise = Body([&] { return IsEnd("if"); }, "'End If'");
        ExpectEnd("if");
        return std::make_unique<TIf>(pos, std::move(cond), std::move(then), std::move(otherwise), dialect);
    }

    void AcceptEnd(const char* what) {
        if (IsEnd(what)) {
            Next();
            Next();
        }
    }

    TStmtPtr LineStatements() {
        const TPos pos = Where();
        std::vector<TStmtPtr> items;
        for (;;) {
            if (TStmtPtr s = Statement())
                items.push_back(std::move(s));
            // A ':' may also be the last thing on the line or stand before 'Else'; both end the
            // list. The line break itself is not consumed, so the caller's end-of-statement check
            // still finds it.
            if (!AcceptOp(":") || Tok().Kind == TTok::Newline || IsKw("else"))
                break;
        }
        return MakeBlock(std::move(items), pos);
    }

    TStmtPtr For(TPos pos) {
        const TPos varPos = Where();
        const std::string name = ExpectName("a loop variable");
        TExprPtr var = Name(name, varPos, true);
        ExpectOp("=");
        TExprPtr from = Expression();
        ExpectKw("to");
        TExprPtr to = Expression();
        // Without 'Step' the node receives a null step expression.
        TExprPtr step = AcceptKw("step") ? Expression() : nullptr;
        TStmtPtr body;
        {
            TLoopScope loop(*this);
            body = Body([&] { return IsKw("next"); }, "'Next'");
        }
        ExpectKw("next");
        // The name after 'Next' is optional. When given, it must match the loop variable without
        // regard to case: 'For i' may close with 'Next I' but not with 'Next j'.
        if (IsName()) {
            const TPos namePos = Where();
            if (Upper(Next().Text) != Upper(name))
                Error("Next names another variable than its For", namePos);
        }
        return std::make_unique<TForRange>(pos, std::move(var), std::move(from), std::move(to),
                                           std::move(step), false, std::move(body));
    }

    TStmtPtr Do(TPos pos) {
        TExprPtr cond;
        bool until = false, testFirst = false;
        // The assignment inside the condition records which word was found. With 'While' the right
        // side is not evaluated and until stays false.
        if (AcceptKw("while") || (until = AcceptKw("until"))) {
            testFirst = true;
            cond = Expression();
        }
        TStmtPtr body;
        {
            TLoopScope loop(*this);
            body = Body([&] { return IsKw("loop"); }, "'Loop'");
        }
        ExpectKw("loop");
        // A condition after 'Loop' is read only if there was none after 'Do'. Testing testFirst
        // first also protects the until flag set at the top. 'Do … Loop' with no condition at all
        // passes a null cond, so such a loop is left through a statement in its body.
        if (!testFirst && (AcceptKw("while") || (until = AcceptKw("until"))))
            cond = Expression();
        return std::make_unique<TLoop>(pos, std::move(cond), until, testFirst, std::move(body), dialect);
    }

    TStmtPtr Select(TPos pos) {
        ExpectKw("case");
        auto node = std::make_unique<TCase>(pos, Expression(), dialect);
        auto atClauseEnd = [&] { return IsKw("case") || IsEnd("select"); };
        for (;;) {
            SkipSeparators();
            if (IsEnd("select"))
                break;
            ExpectKw("case");
            if (AcceptKw("else")) {
                // 'Case Else' reads straight on to 'End Select', so no further 'Case' can follow
                // it.
                node->Else = Body([&] { return IsEnd("select"); }, "'End Select'");
                break;
            }
            TCase::TClause clause;
            // One clause can hold several labels of different forms, as in 'Case 1, 5 To 9, Is >
            // 100'.
            do
                clause.Labels.push_back(Label());
            while (AcceptOp(","));
            clause.Body = Body(atClauseEnd, "'End Select'");
            node->Clauses.push_back(std::move(clause));
        }
        ExpectEnd("select");
        return node;
    }

    TCase::TLabel Label() {
        // A label has one of three shapes. 'Is >= 5' sets Relation and puts the operand in Low, '5
        // To 9' sets Low and High, and a plain value sets Low alone.
        TCase::TLabel label;
        if (AcceptKw("is")) {
            static const std::pair<const char*, TOp> relations[] = {{"=", TOp::Eq},  {"<>", TOp::Ne},
                                                                    {"<=", TOp::Le}, {">=", TOp::Ge},
                                                                    {"<", TOp::Lt},  {">", TOp::Gt}};
            for (const auto& [op, code] : relations) {
                if (AcceptOp(op)) {
                    label.Relation = code;
                    // The operand is read at the comparison level, so a following 'And' or 'Or' is
                    // not taken into the label.
                    label.Low = Comparison();
                    return label;
                }
            }
            Expected("a comparison after 'Is'");
        }
        label.Low = Expression();
        if (AcceptKw("to"))
            label.High = Expression();
        return label;
    }

    TStmtPtr Exit(TPos pos) {
        if (AcceptKw("for") || AcceptKw("do") || AcceptKw("while"))
            return Jump(TFlow::Break, pos);
        if (AcceptKw("sub") || AcceptKw("function"))
            return std::make_unique<TJump>(pos, TFlow::Exit);
        Expected("'For', 'Do', 'While', 'Sub' or 'Function'");
    }

    TStmtPtr Return(TPos pos) {
        // A bare 'Return' only leaves the routine. In a function the result slot keeps whatever
        // was last assigned to the function's name.
        if (AtSeparator())
            return std::make_unique<TJump>(pos, TFlow::Exit);
        if (!fn->IsFunction)
            Error("Return with a value outside a function", pos);
        return std::make_unique<TReturn>(pos, Expression(), fn->ResultSlot, fn->ResultType);
    }

    TStmtPtr Try(TPos pos) {
        auto node = std::make_unique<TTry>(pos);
        auto atPart = [&] { return IsKw("catch") || IsKw("finally") || IsEnd("try"); };
        node->Body = Body(atPart, "'End Try'");
        if (AcceptKw("catch")) {
            if (IsName()) {
                const TPos varPos = Where();
                const std::string name = Next().Text;
                bool isNew = false;
                // The type after the name is checked by ParseAsType but not kept: the variable
                // gets the default TType and does not filter which errors are caught.
                ParseAsType(isNew);
                const bool global = InMain();
                // At the top level the variable becomes a global, inside a routine a local, and
                // VariableRef needs the same flag to find it again.
                const int index = global ? DeclareGlobal(name, TType(), varPos, true)
                                         : DeclareLocal(name, TType(), varPos, true);
                node->CatchVar = VariableRef(global, index, varPos);
            }
            node->Handler = Body([&] { return IsKw("finally") || IsEnd("try"); }, "'End Try'");
        }
        if (AcceptKw("finally"))
            node->Finally = Body([&] { return IsEnd("try"); }, "'End Try'");
        // Either part may be missing, but not both. The test has to wait until both have been
        // tried.
        if (!node->Handler && !node->Finally)
            Expected("'Catch' or 'Finally'");
        ExpectEnd("try");
        return node;
    }

    // An assignment, or a call with or without parentheses.
    TStmtPtr Simple(TPos pos) {
        // Inside a function, assigning to its own name sets the result: 'Area = w * h' in function
        // Area writes ResultSlot. The comparison ignores case.
        if (IsName() && fn->IsFunction && IsOp("=", 1) && Upper(Tok().Text) == Upper(fn->Name)) {
            Next();
            Next();
            return std::make_unique<TAssign>(pos, LocalRef(fn->ResultSlot, pos), Expression(), std::nullopt,
                                             dialect);
        }
        // A name followed by the start of an argument is a call without parentheses, as in 'Print
        // x, 2'. The tokens ruled out mean something else: '=' an assignment, '(', '.' or '[' a
        // longer designator, a separator a name standing alone. 'Move -1' therefore calls Move
        // with -1 and does not subtract.
        if (IsName() && !AtSeparator() && !IsOp("(", 1) && !IsOp("=", 1) && !IsOp(".", 1) && !IsOp("[", 1) &&
            Tok(1).Kind != TTok::Newline && !IsOp(":", 1) && Tok(1).Kind != TTok::End) {
            const std::string name = Next().Text;
            std::vector<TExprPtr> args;
            do
                args.push_back(Expression());
            while (AcceptOp(","));
            return std::make_unique<TExprStmt>(pos, Call(name, std::move(args), pos));
        }
        TExprPtr target = Designator(true);
        // The first '=' of a statement assigns and later ones compare, so 'a = b = c' stores the
        // result of b = c in a. Designator stops before the '=', which makes this possible.
        if (AcceptOp("=")) {
            target = RequireLValue(std::move(target), "a variable");
            return std::make_unique<TAssign>(pos, std::move(target), Expression(), std::nullopt, dialect);
        }
        return std::make_unique<TExprStmt>(pos, std::move(target));
    }

    // --- expressions ---

    TExprPtr Expression() {
        TNest nest(*this);
        // Each level parses its operands with the next tighter one, so the nesting is the order of
        // precedence: Xor binds loosest, then Or, then And. 'a Or b And c' means a Or (b And c).
        return ParseLevel({{"xor", true, TOp::Xor}}, [this] {
            return ParseLevel({{"or", true, TOp::Or, TLevelKind::Or}}, [this] {
                return ParseLevel({{"and", true, TOp::And, TLevelKind::And}}, [this] { return NotLevel(); });
            });
        });
    }

    TExprPtr NotLevel() {
        TNest nest(*this);
        // 'Not' calls itself for its operand, so 'Not Not a' works. It sits above the comparisons,
        // so 'Not a = b' means Not (a = b).
        if (TExprPtr e = PrefixOperator({{"not", TUnaryOp::Not}}, [this] { return NotLevel(); }))
            return e;
        return Comparison();
    }

    TExprPtr Comparison() {
        return ParseLevel({{"=", false, TOp::Eq},
                           {"<>", false, TOp::Ne},
                           {"<=", false, TOp::Le},
                           {">=", false, TOp::Ge},
                           {"<", false, TOp::Lt},
                           {">", false, TOp::Gt}},
                          [this] { return Shift(); });
    }

    TExprPtr Shift() {
        // From loosest to tightest: shifts, '&', '+' and '-', Mod, '\\', then '*' and '/'. So '7
        // Mod 2 * 3' is 7 Mod 6, which is 1, and '\"n\" & 1 + 2' joins n with 3.
        return ParseLevel({{"<<", false, TOp::Shl}, {">>", false, TOp::Sar}}, [this] {
            return ParseLevel({{"&", false, TOp::Concat}}, [this] {
                return ParseLevel({{"+", false, TOp::Add}, {"-", false, TOp::Sub}}, [this] {
                    return ParseLevel({{"mod", true, TOp::Mod}}, [this] {
                        return ParseLevel({{"\\", false, TOp::IntDiv}}, [this] {
                            return ParseLevel({{"*", false, TOp::Mul}, {"/", false, TOp::Div}},
                                              [this] { return Unary(); });
                        });
                    });
                });
            });
        });
    }

    TExprPtr Unary() {
        TNest nest(*this);
        if (TExprPtr e =
                PrefixOperator({{"-", TUnaryOp::Neg}, {"+", TUnaryOp::Plus}}, [this] { return Unary(); }))
            return e;
        return Primary();
    }

    TExprPtr ArgumentExpression() override { return Expression(); }
    // A '=' after a member means an assignment, not a first argument, so 'x.Name = v' is not read
    // as a call with bare arguments.
    bool BareArgumentsFollow() const override { return !AtSeparator() && !IsOp("="); }

    TExprPtr Primary() {
        const TPos pos = Where();
        if (TExprPtr literal = LiteralAtCursor())
            return literal;
        if (AcceptOp("(")) {
            TExprPtr e = Expression();
            ExpectOp(")");
            return Postfix(std::move(e), false);
        }
        if (AcceptOp("["))
            return ArrayLiteral(Arguments("]"), pos);
        if (AcceptKw("new")) {
            const TPos namePos = Where();
            if (Upper(ExpectName("a class name")) != "TSTRINGLIST")
                Error("Unknown class: only TStringList is offered", namePos);
            // The parentheses after the class name are optional and must be empty.
            if (AcceptOp("("))
                ExpectOp(")");
            return std::make_unique<TNewList>(pos);
        }
        if (IsName())
            return Designator(false);
        Expected("an expression");
    }

    // name, name(args), then members and indexes; statement: a method may take its arguments
    // without parentheses.
    TExprPtr Designator(bool statement) {
        const TPos pos = Where();
        const std::string name = ExpectName("a name");
        // Inside a function its bare name reads the result so far, while the name with
        // parentheses, even empty ones, is a recursive call. Without the test for '(' a function
        // could not call itself.
        if (fn->IsFunction && !IsOp("(") && Upper(name) == Upper(fn->Name))
            return Postfix(LocalRef(fn->ResultSlot, pos), statement); // the result so far
        TExprPtr e = AcceptOp("(") ? Call(name, Arguments(")"), pos) : Name(name, pos);
        return Postfix(std::move(e), statement);
    }

    TExprPtr Postfix(TExprPtr e, bool statement) {
        // Indexes and members apply from left to right, each wrapping the expression built so far.
        // Round and square brackets both index here and take one key each. The parentheses
        // directly after a plain name never reach this loop, because Designator has already read
        // them as arguments.
        for (;;) {
            const TPos pos = Where();
            if (AcceptOp("[")) {
                TExprPtr key = Expression();
                ExpectOp("]");
                e = MakeIndex(std::move(e), std::move(key), pos);
            } else if (AcceptOp("(")) {
                TExprPtr key = Expression();
                ExpectOp(")");
                e = MakeIndex(std::move(e), std::move(key), pos);
            } else if (AcceptOp(".")) {
                e = MemberAfterDot(std::move(e), statement);
            } else {
                return e;
            }
        }
    }
};

} // namespace

// The parser class is local to this source file, so this function is how other code obtains one.
std::unique_ptr<TParser> MakeBasicParser(std::vector<TToken> tokens, const TRegistry& registry,
                                         TProgram& program) {
    return std::make_unique<TBasicParser>(std::move(tokens), registry, program);
}

} // namespace se
