// C++Script and JScript: one parser for the C family. C++Script declares with types, passes
// int &b by reference and reads 'c' as a character code; JScript declares with var, has
// function f(a) {}, shares arrays and adds >>>, === and !==.
#include <unordered_set>

#include "SeFrontEnds.h"

namespace se {

namespace {

// Matching is case-sensitive. The list also holds words the parser has no grammar for, such as
// goto and template, so IsReserved answers yes for them too.
const std::unordered_set<std::string> cppReserved = {
    "if",       "else",      "while",  "do",       "for",     "switch",  "case",   "default",  "break",
    "continue", "return",    "try",    "catch",    "finally", "throw",   "new",    "delete",   "void",
    "bool",     "char",      "short",  "int",      "long",    "float",   "double", "unsigned", "signed",
    "const",    "sizeof",    "struct", "class",    "typedef", "enum",    "union",  "static",   "extern",
    "goto",     "namespace", "using",  "template", "this",    "operator"};
const std::unordered_set<std::string> jsReserved = {
    "break",    "case", "catch", "continue",   "default", "delete", "do",     "else", "finally", "for",
    "function", "if",   "in",    "instanceof", "new",     "return", "switch", "this", "throw",   "try",
    "typeof",   "var",  "void",  "while",      "with",    "class",  "const",  "let"};
// One set for both dialects, consulted only in Statement for the first word of a statement, once
// declarations and the handled keywords have been ruled out. That is why const can be listed:
// const int n = 1 in C++Script has already been taken as a declaration, while JScript's const ends
// up here.
const std::unordered_set<std::string> unsupported = {
    "sizeof", "struct",     "class",     "typedef", "enum",     "union", "static",
    "extern", "goto",       "namespace", "using",   "template", "this",  "operator",
    "in",     "instanceof", "typeof",    "with",    "const",    "let",   "delete"};
// const is not a type word; IsDeclarationStart, Parameters and Declaration deal with it
// separately, before the type is read.
const std::unordered_set<std::string> cppTypeWords = {"void", "bool",  "char",   "short",    "int",
                                                      "long", "float", "double", "unsigned", "signed"};

// A recursive-descent parser: each method starts at the cursor, consumes exactly its own construct
// and returns a node that owns its children. ParseProgram sends routines to FunctionDeclaration
// and everything else to Statement, which descends through Assignment, Conditional, the binary
// levels, Unary and Postfix to Primary. The Is… methods only look ahead and leave the cursor
// alone. Scopes are pushed and popped for C++Script only, because a JScript var belongs to the
// whole routine or module.
class TCFamilyParser : public TParser {
public:
    // Any dialect other than JScript gets the C++Script grammar.
    TCFamilyParser(std::vector<TToken> tokens, TDialect dialect, const TRegistry& registry, TProgram& program)
        : TParser(std::move(tokens), dialect, registry, program), js(dialect == TDialect::JScript) {}

protected:
    bool IsReserved(const std::string& word) const override {
        return js ? jsReserved.count(word) > 0 : cppReserved.count(word) > 0;
    }

    // Routines and loose statements may be mixed at the top level. Statements are collected in
    // source order into the body of the main routine, while routines are stored on their own by
    // FunctionDeclaration.
    void ParseProgram() override {
        std::vector<TStmtPtr> items;
        const TPos pos = Where();
        while (Tok().Kind != TTok::End) {
            // Must be tested before Statement, which reports every routine it meets as an error;
            // that is how nested routines are refused.
            if (js ? IsKw("function") : IsFunctionStart()) {
                FunctionDeclaration();
                continue;
            }
            if (TStmtPtr s = Statement())
                items.push_back(std::move(s));
        }
        Main().Body = MakeBlock(std::move(items), pos);
    }

private:
    bool js;

    // Decides between a global and a local. In C++Script a variable declared inside a block or a
    // for header of the main program is local, since the scope depth is then above 1; in JScript a
    // var anywhere in the main program is global, whatever braces surround it.
    bool AtModuleLevel() const { return InMain() && (js || ScopeDepth() == 1); }

    // --- types (C++Script) ---

    bool IsTypeWord(size_t ahead = 0) const {
        const TToken& t = Tok(ahead);
        return t.Kind == TTok::Ident && cppTypeWords.count(t.Text) > 0;
    }

    // A type at the cursor that starts a declaration: a type word, or a type name followed by a name.
    bool IsDeclarationStart() const {
        if (js)
            return IsKw("var");
        // Offset of the type: a leading const shifts all the lookahead below by one token.
        size_t at = IsKw("const") ? 1 : 0;
        // A type word directly before a parenthesis, as in int(x), does not count as a
        // declaration.
        if (IsTypeWord(at))
            return !IsOp("(", at + 1);
        if (Tok(at).Kind != TTok::Ident || !TypeNamed(Tok(at).Text))
            return false;
        // With T a known type, T x and T *x are declarations. T = 1 or T.Member is not, because no
        // name follows the type and its stars.
        ++at;
        while (IsOp("*", at) || IsOp("&", at))
            ++at;
        return Tok(at).Kind == TTok::Ident;
    }

    // Tells int f(…) from int a = f(…) by requiring an opening parenthesis right after the
    // declared name. By the same rule int x(5) counts as a routine, so a variable takes its first
    // value only through =. C++Script only; JScript looks for the word function instead.
    bool IsFunctionStart() const {
        if (!IsDeclarationStart() || IsKw("const"))
            return false;
        size_t at = 0;
        // Built-in types can span several words: for unsigned long long f( this skips three.
        while (IsTypeWord(at))
            ++at;
        // No type word was found, so the type is a single registered name.
        if (at == 0)
            ++at;
        while (IsOp("*", at) || IsOp("&", at))
            ++at;
        return Tok(at).Kind == TTok::Ident && IsOp("(", at + 1);
    }

    // Null for void.
    std::optional<TType> TypeSpec() {
        const TPos pos = Where();
        if (IsTypeWord()) {
            // At most one sign word is read, and only in front of the type: unsigned long is
            // understood, long unsigned is not.
            bool isUnsigned = false, isSigned = false;
            if (AcceptKw("unsigned"))
                isUnsigned = true;
            else if (AcceptKw("signed"))
                isSigned = true;
            int var = QVVar::Integer;
            if (AcceptKw("void")) {
                if (isUnsigned || isSigned)
                    Error("Bad type", pos);
                // Stars after void change nothing: void * also yields null, which Parameters and
                // Declaration refuse and FunctionDeclaration takes as a routine without result.
                SkipPointers();
                return std::nullopt;
            }
            if (AcceptKw("char")) {
                var = isUnsigned ? QVVar::Byte : QVVar::ShortInt;
            } else if (AcceptKw("short")) {
                // The trailing int is optional: short and short int are the same type.
                AcceptKw("int");
                var = isUnsigned ? QVVar::Word : QVVar::SmallInt;
            } else if (AcceptKw("long")) {
                // A second long selects 64 bits: unsigned long long int becomes UInt64, while a
                // single long is the same Integer as int.
                const bool longLong = AcceptKw("long");
                AcceptKw("int");
                var = longLong ? (isUnsigned ? QVVar::UInt64 : QVVar::Int64)
                               : (isUnsigned ? QVVar::LongWord : QVVar::Integer);
            } else if (AcceptKw("int") || isUnsigned || isSigned) {
                // Also catches a bare unsigned or signed, so unsigned x is a LongWord. It has to
                // come after char, short and long, otherwise unsigned char would stop here as a
                // LongWord with char left unread.
                var = isUnsigned ? QVVar::LongWord : QVVar::Integer;
            } else if (AcceptKw("bool")) {
                var = QVVar::Boolean;
            } else if (AcceptKw("float")) {
                var = QVVar::Single;
            } else if (AcceptKw("double")) {
                var = QVVar::Double;
            }
            SkipPointers();
            return TType::Scalar(var);
        }
        const std::string name = ExpectName("a type");
        auto type = TypeNamed(name);
        if (!type)
            Error("Unknown type '" + name + "'", pos);
        SkipPointers();
        return type;
    }

    // Stars are accepted and dropped, so TStringList *a and TStringList a declare the same type.
    void SkipPointers() {
        while (AcceptOp("*")) {
        }
    }

    // [N] after a declared name: a fixed array 0 .. N-1; [] an open one.
    TType ArraySuffix(TType element, bool& isArray) {
        isArray = false;
        const TPos pos = Where();
        if (!AcceptOp("["))
            return element;
        isArray = true;
        // Built afresh: of the element type only its variant code is carried over.
        TType type;
        type.IsArray = true;
        type.ElemVar = element.Var;
        if (!AcceptOp("]")) {
            // The size has to be known while parsing. int a[10] gives Low 0 and High 9; a size of
            // 0 is let through and gives High -1, an empty array.
            const QVScriptValue n = ConstantValue(Expression());
            if (!n.IsInt() || n.Int() < 0)
                Error("Array size must be a whole number", pos);
            ExpectOp("]");
            type.Fixed = true;
            type.Low = 0;
            type.High = n.Int() - 1;
        }
        if (IsOp("["))
            Error("Arrays of more than one dimension are not supported", Where());
        CheckArraySize(type, pos);
        return type;
    }

    // --- routines ---

    std::vector<TParam> Parameters() {
        // Reads the list with both parentheses. JScript parameters keep the default TType and are
        // never by reference.
        std::vector<TParam> params;
        ExpectOp("(");
        // f(void) means no parameters. The check for the closing parenthesis keeps f(void x) out
        // of this case, so that it fails below as a void parameter.
        if (!js && IsKw("void") && IsOp(")", 1))
            Next();
        if (AcceptOp(")"))
            return params;
        do {
            TParam param;
            if (!js) {
                // const on a parameter is accepted but not recorded.
                AcceptKw("const");
                auto type = TypeSpec();
                if (!type)
                    Error("A parameter cannot be void", Where());
                param.ByRef = AcceptOp("&");
                param.Name = ExpectName("a parameter name");
                bool isArray = false;
                param.Type = ArraySuffix(*type, isArray);
                param.Type.Fixed = false; // byte buf[16] as a parameter takes any array
            } else {
                param.Name = ExpectName("a parameter name");
            }
            if (AcceptOp("=")) {
                const TPos pos = Where();
                param.HasDefault = true;
                // The default is worked out and converted to the parameter's type once, at parse
                // time, so it has to be constant. A failed conversion carries no useful place of
                // its own and is reported again at the default's position.
                try {
                    param.Default = CoerceTo(param.Type, ConstantValue(Assignment()));
                } catch (const TScriptError& e) {
                    Error(e.Message, pos);
                }
            } else if (!js && !params.empty() && params.back().HasDefault) {
                // C++Script refuses f(int a = 1, int b), since leaving out a would leave b without
                // a value. JScript has no such check.
                Error("Parameters after one with a default value need defaults too", Where());
            }
            params.push_back(std::move(param));
        } while (AcceptOp(","));
        ExpectOp(")");
        return params;
    }

    // Handles a prototype or a full routine. An empty result type means void and clears
    // IsFunction, which Return later relies on; a JScript function always has IsFunction set, with
    // the default TType as its result.
    void FunctionDeclaration() {
        std::optional<TType> result = TType();
        if (js)
            Next(); // function
        else
            result = TypeSpec();
        const TPos pos = Where();
        const std::string name = ExpectName("a routine name");
        TFunction& f = DeclareFunction(name, pos);
        f.Params = Parameters();
        f.IsFunction = result.has_value();
        f.ResultType = result.value_or(TType());
        // A prototype leaves the name and parameters declared and opens no body, so BeginBody and
        // EndBody stay paired.
        if (!js && AcceptOp(";"))
            return; // a prototype
        // BeginBody has to come before the statements are parsed, because Return reads the current
        // routine's result slot and type. The body goes through BracedStatements and not Block, so
        // no further scope is pushed for the outermost braces.
        BeginBody(f, pos, resultSlotName);
        const TPos bodyPos = Where();
        EndBody(f, MakeBlock(BracedStatements(), bodyPos));
    }

    // --- statements ---

    TStmtPtr Statement() {
        TNest nest(*this);
        const TPos pos = Where();
        // An empty statement yields null. ParseProgram, BracedStatements and Switch drop it; for
        // while (x); the null goes to the loop node as its body.
        if (AcceptOp(";"))
            return nullptr;
        if (IsOp("{"))
            return Block();
        if (js ? IsKw("function") : IsFunctionStart())
            Error("Routines must be declared at the top level", pos);
        // Declaration leaves the semicolon alone, because For uses it too and reads its own
        // separator.
        if (IsDeclarationStart()) {
            TStmtPtr s = Declaration();
            ExpectOp(";");
            return s;
        }
        if (AcceptKw("if"))
            return If(pos);
        if (AcceptKw("while")) {
            TExprPtr cond = Condition();
            // Opened after the condition and before the body, so that break and continue inside
            // the body find their loop.
            TLoopScope loop(*this);
            return std::make_unique<TLoop>(pos, std::move(cond), false, true, Statement(), dialect);
        }
        if (AcceptKw("do")) {
            // The loop scope closes with these braces, before the condition is read. The node
            // differs from that of while only in its second flag, false here because the test
            // follows the body.
            TStmtPtr body;
            {
                TLoopScope loop(*this);
                body = Statement();
            }
            ExpectKw("while");
            TExprPtr cond = Condition();
            ExpectOp(";");
            return std::make_unique<TLoop>(pos, std::move(cond), false, false, std::move(body), dialect);
        }
        if (AcceptKw("for"))
            return For(pos);
        if (AcceptKw("switch"))
            return Switch(pos);
        if (AcceptKw("break")) {
            ExpectOp(";");
            return Jump(TFlow::Break, pos);
        }
        if (AcceptKw("continue")) {
            ExpectOp(";");
            return Jump(TFlow::Continue, pos);
        }
        if (AcceptKw("return"))
            return Return(pos);
        if (AcceptKw("try"))
            return Try(pos);
        if (AcceptKw("throw")) {
            // A value is required; a bare throw; fails in Expression. throw new Error("x") raises
            // the string itself, because New returns just the message.
            TExprPtr value = Expression();
            ExpectOp(";");
            return std::make_unique<TRaise>(pos, std::move(value));
        }
        if (Tok().Kind == TTok::Ident && unsupported.count(Tok().Text))
            Error("'" + Tok().Text + "' is not supported", pos);
        // Everything else has to be an expression: a call, an assignment, i++ and so on.
        TStmtPtr s = ExpressionStatement();
        ExpectOp(";");
        return s;
    }

    // { statements }
    std::vector<TStmtPtr> BracedStatements() {
        // Reads the braces without touching scopes; Block adds the scope where one is wanted.
        ExpectOp("{");
        std::vector<TStmtPtr> items;
        while (!AcceptOp("}")) {
            // Stops at the end of the text, so that an unclosed brace is reported as a missing }
            // and not as a faulty statement.
            if (Tok().Kind == TTok::End)
                Expected("'}'");
            if (TStmtPtr s = Statement())
                items.push_back(std::move(s));
        }
        return items;
    }

    // A C++Script block has a scope of its own, so its variables end with it. JScript pushes none,
    // so a var inside the braces stays visible after them.
    TStmtPtr Block() {
        const TPos pos = Where();
        if (!js)
            PushScope();
        std::vector<TStmtPtr> items = BracedStatements();
        if (!js)
            PopScope();
        return MakeBlock(std::move(items), pos);
    }

    // Shared by if, while, do and switch; the parentheses are mandatory.
    TExprPtr Condition() {
        ExpectOp("(");
        TExprPtr cond = Expression();
        ExpectOp(")");
        return cond;
    }

    TStmtPtr If(TPos pos) {
        TExprPtr cond = Condition();
        TStmtPtr then = Statement();
        TStmtPtr otherwise;
        // An else goes to the nearest if: in if (a) if (b) x(); else y(); the inner call has
        // already consumed it when the outer one looks.
        if (AcceptKw("else"))
            otherwise = Statement();
        return std::make_unique<TIf>(pos, std::move(cond), std::move(then), std::move(otherwise), dialect);
    }

    // All three header parts may be left out and then stay null in the node. Each holds one
    // expression, as the grammar has no comma operator, though a declaration may list several
    // variables.
    TStmtPtr For(TPos pos) {
        ExpectOp("(");
        // Pushed before the first part is read, so that int i is known in the condition, the step
        // and the body, but not after the loop.
        if (!js)
            PushScope();
        auto node = std::make_unique<TCFor>(pos);
        node->Dialect = dialect;
        if (!AcceptOp(";")) {
            node->Init = IsDeclarationStart() ? Declaration() : ExpressionStatement();
            ExpectOp(";");
        }
        if (!IsOp(";"))
            node->Cond = Expression();
        ExpectOp(";");
        if (!IsOp(")"))
            node->Next = Expression();
        ExpectOp(")");
        {
            TLoopScope loop(*this);
            node->Body = Statement();
        }
        if (!js)
            PopScope();
        return node;
    }

    // The body is one flat list, and each label only records the index where it starts, which lets
    // execution fall through. For case 1: a(); case 2: b(); break; default: c(); the labels point
    // at 0 and 1 and DefaultAt is 3. Adjacent labels share an index.
    TStmtPtr Switch(TPos pos) {
        auto node = std::make_unique<TSwitch>(pos, Condition(), dialect);
        ExpectOp("{");
        // One scope for the whole switch: a variable declared under one case is also known under
        // the later ones.
        if (!js)
            PushScope();
        // Lets break work inside the switch; the flag marks it as a switch and not a loop.
        TLoopScope scope(*this, true);
        while (!AcceptOp("}")) {
            const TPos labelPos = Where();
            if (AcceptKw("case")) {
                // Any expression is accepted as a label, and repeated values are not checked here.
                TExprPtr label = Expression();
                ExpectOp(":");
                node->Labels.emplace_back(std::move(label), node->Body.size());
            } else if (AcceptKw("default")) {
                ExpectOp(":");
                // DefaultAt is negative until a default has been seen. Default may stand anywhere
                // among the cases.
                if (node->DefaultAt >= 0)
                    Error("Second default label", labelPos);
                node->DefaultAt = long(node->Body.size());
            } else if (Tok().Kind == TTok::End) {
                Expected("'}'");
            } else {
                // A statement before the first label could never be reached, so it is refused.
                if (node->Labels.empty() && node->DefaultAt < 0)
                    Expected("'case' or 'default'");
                if (TStmtPtr s = Statement())
                    node->Body.push_back(std::move(s));
            }
        }
        if (!js)
            PopScope();
        return node;
    }

    // A return without a value is allowed in every routine and simply leaves it. With a value the
    // routine must have a result: the node is given the result slot and type to store it with.
    TStmtPtr Return(TPos pos) {
        TExprPtr value;
        if (!IsOp(";"))
            value = Expression();
        ExpectOp(";");
        if (!value)
            return std::make_unique<TJump>(pos, TFlow::Exit);
        if (!fn->IsFunction)
            Error(InMain() ? "return with a value outside a function" : "A void routine returns no value",
                  pos);
        return std::make_unique<TReturn>(pos, std::move(value), fn->ResultSlot, fn->ResultType);
    }

    TStmtPtr Try(TPos pos) {
        auto node = std::make_unique<TTry>(pos);
        node->Body = Block();
        if (AcceptKw("catch")) {
            // Holds the error variable, so that it ends with the handler; Block pushes another
            // scope inside it. As this raises the depth, the variable is always local in
            // C++Script.
            if (!js)
                PushScope();
            if (AcceptOp("(")) {
                // catch (...) arrives as three separate dot tokens and declares no variable.
                if (IsOp(".") && IsOp(".", 1) && IsOp(".", 2)) {
                    Next();
                    Next();
                    Next();
                } else {
                    // The type of the error is read and dropped: there is one handler for every
                    // error, and the variable gets the default TType.
                    if (!js && (IsDeclarationStart() || IsTypeWord()))
                        TypeSpec();
                    const TPos varPos = Where();
                    const std::string name = ExpectName("a name for the error");
                    // In the main program of a JScript script the error variable is a global, like
                    // any var there.
                    const bool global = AtModuleLevel();
                    const int index = global ? DeclareGlobal(name, TType(), varPos, js)
                                             : DeclareLocal(name, TType(), varPos, js, js);
                    node->CatchVar = VariableRef(global, index, varPos);
                }
                ExpectOp(")");
            }
            node->Handler = Block();
            if (!js)
                PopScope();
        }
        if (AcceptKw("finally"))
            node->Finally = Block();
        // A try needs at least one of the two parts; both together are fine.
        if (!node->Handler && !node->Finally)
            Expected("'catch' or 'finally'");
        return node;
    }

    // C++: [const] type name [N] = value, …   JScript: var name = value, …
    TStmtPtr Declaration() {
        const TPos pos = Where();
        std::vector<TStmtPtr> items;
        if (js) {
            Next(); // var
            do {
                const TPos namePos = Where();
                const std::string name = ExpectName("a variable name");
                // Parsed before the name is declared, whereas the assignment below needs the
                // declared name, so the order of these steps matters.
                TExprPtr init = AcceptOp("=") ? Assignment() : nullptr;
                const bool global = AtModuleLevel();
                if (global)
                    DeclareGlobal(name, TType(), namePos, true);
                else
                    DeclareLocal(name, TType(), namePos, true, true);
                // var x; declares the name but produces no statement, so nothing is assigned when
                // execution passes it.
                if (init)
                    items.push_back(std::make_unique<TAssign>(namePos, Name(name, namePos, true),
                                                              std::move(init), std::nullopt, dialect));
            } while (AcceptOp(","));
            return MakeBlock(std::move(items), pos);
        }
        const bool isConst = AcceptKw("const");
        const auto element = TypeSpec();
        if (!element)
            Error("A variable cannot be void", pos);
        do {
            // Stars and ampersands belong to each name. TypeSpec has taken those stars directly
            // after the type; this handles the ones in front of later names, as in int *a, *b.
            // They are dropped as well.
            while (AcceptOp("*") || AcceptOp("&")) {
            }
            const TPos namePos = Where();
            const std::string name = ExpectName("a variable name");
            bool isArray = false;
            const TType type = ArraySuffix(*element, isArray);
            TExprPtr init;
            // A brace opens a value list only here; it is not part of the general expression
            // grammar.
            if (AcceptOp("="))
                init = IsOp("{") ? InitList(type) : Assignment();
            // A constant is evaluated and converted now and leaves no statement behind, so its
            // value cannot depend on anything computed at run time.
            if (isConst) {
                if (!init)
                    Error("A constant needs a value", namePos);
                QVScriptValue value;
                try {
                    value = CoerceTo(type, ConstantValue(init));
                } catch (const TScriptError& e) {
                    Error(e.Message, init->Pos);
                }
                DeclareConst(name, std::move(value), namePos, AtModuleLevel());
                // In a do loop continue goes to the condition, so the comma is still consumed and
                // the next constant is read.
                continue;
            }
            items.push_back(DeclareVariable(name, type, namePos, std::move(init), AtModuleLevel()));
        } while (AcceptOp(","));
        // Merely groups the assignments. No scope is pushed, so the names belong to the scope
        // around the declaration.
        return MakeBlock(std::move(items), pos);
    }

    // {a, b, …}: the elements, padded to a fixed array's size.
    TExprPtr InitList(const TType& type) {
        const TPos pos = Where();
        ExpectOp("{");
        std::vector<TExprPtr> items;
        if (!IsOp("}")) {
            do
                items.push_back(Assignment());
            while (AcceptOp(","));
        }
        ExpectOp("}");
        if (!type.IsArray)
            Error("A list of values initialises only an array", pos);
        // int a[4] = {1, 2} has High 3, so up to 4 values fit and two empty ones are added below.
        // An open array, int a[] = {1, 2}, keeps just its 2.
        if (type.Fixed && int64_t(items.size()) > type.High - type.Low + 1)
            Error("Too many values for the array", pos);
        if (type.Fixed)
            while (int64_t(items.size()) < type.High - type.Low + 1)
                items.push_back(Literal(QVScriptValue(), pos));
        return ArrayLiteral(std::move(items), pos);
    }

    TStmtPtr ExpressionStatement() {
        const TPos pos = Where();
        TExprPtr e = Expression();
        // An outermost assignment becomes a statement node, since nobody uses its value: target
        // and value are moved out and the emptied expression is discarded. In a = b = 1 only the
        // outer one changes; b = 1 remains an expression.
        if (auto* a = dynamic_cast<TAssignExpr*>(e.get()))
            return std::make_unique<TAssign>(pos, std::move(a->Target), std::move(a->Value), a->Op, dialect);
        return std::make_unique<TExprStmt>(pos, std::move(e));
    }

    // --- expressions ---

    TExprPtr Expression() { return Assignment(); }

    // Reads the left side as an ordinary expression first and checks that it can be assigned to
    // only once an operator follows. The right side calls Assignment again, so a = b = 3 groups as
    // a = (b = 3).
    TExprPtr Assignment() {
        TNest nest(*this);
        TExprPtr left = Conditional();
        // The operation combined with the assignment; none for plain =. The table serves both
        // dialects, which is why >>>= is refused and /= is adjusted below.
        static const std::pair<const char*, std::optional<TOp>> ops[] = {
            {"=", std::nullopt}, {"+=", TOp::Add},  {"-=", TOp::Sub},  {"*=", TOp::Mul},
            {"/=", TOp::CDiv},   {"%=", TOp::Mod},  {"&=", TOp::And},  {"|=", TOp::Or},
            {"^=", TOp::Xor},    {"<<=", TOp::Shl}, {">>=", TOp::Sar}, {">>>=", TOp::Shr}};
        for (const auto& [op, code] : ops) {
            if (!IsOp(op))
                continue;
            const TPos pos = Next().Pos;
            if (std::string_view(op) == ">>>=" && !js)
                Error("Unexpected '>>>='", pos);
            left = RequireLValue(std::move(left), "a variable");
            std::optional<TOp> binary = code;
            if (binary == TOp::CDiv && js)
                binary = TOp::Div;
            TExprPtr value = Assignment();
            // Taken before the moves, which leave left and value empty. The pointers stay valid
            // because the new node then owns the same children.
            const TExpr *x = left.get(), *y = value.get();
            return Checked(
                std::make_unique<TAssignExpr>(pos, std::move(left), binary, std::move(value), dialect),
                {x, y});
        }
        return left;
    }

    // The last part calls Conditional again, so a ? 1 : b ? 2 : 3 groups as a ? 1 : (b ? 2 : 3).
    // An assignment without parentheses is possible only in the middle part.
    TExprPtr Conditional() {
        TExprPtr cond = LogicalOr();
        const TPos pos = Where();
        if (!AcceptOp("?"))
            return cond;
        TExprPtr a = Assignment();
        ExpectOp(":");
        TExprPtr b = Conditional();
        const TExpr *x = cond.get(), *y = a.get(), *z = b.get();
        return Checked(
            std::make_unique<TConditional>(pos, std::move(cond), std::move(a), std::move(b), dialect),
            {x, y, z});
    }

    // Groups from the left. The position is read again before each test, so every node carries the
    // place of its own operator.
    TExprPtr LogicalOr() {
        TExprPtr left = LogicalAnd();
        for (TPos pos = Where(); AcceptOp("||"); pos = Where())
            left = MakeLogical(false, false, std::move(left), LogicalAnd(), pos);
        return left;
    }

    // The operands are whole bitwise expressions: a | b && c means (a | b) && c.
    TExprPtr LogicalAnd() {
        TExprPtr left = Level(0);
        for (TPos pos = Where(); AcceptOp("&&"); pos = Where())
            left = MakeLogical(true, false, std::move(left), Level(0), pos);
        return left;
    }

    // Binary levels from | down to * / %.
    TExprPtr Level(int level) {
        struct TLevelOp {
            const char* Op;
            TOp Code;
        };
        // From the loosest binding to the tightest; the index is the level, and a level past the
        // end leads to Unary. Moving a row changes how existing scripts are read.
        static const std::vector<std::vector<TLevelOp>> levels = {
            {{"|", TOp::Or}},
            {{"^", TOp::Xor}},
            {{"&", TOp::And}},
            {{"==", TOp::Eq}, {"!=", TOp::Ne}, {"===", TOp::Eq}, {"!==", TOp::Ne}},
            {{"<=", TOp::Le}, {">=", TOp::Ge}, {"<", TOp::Lt}, {">", TOp::Gt}},
            {{"<<", TOp::Shl}, {">>", TOp::Sar}, {">>>", TOp::Shr}},
            {{"+", TOp::Add}, {"-", TOp::Sub}},
            {{"*", TOp::Mul}, {"/", TOp::CDiv}, {"%", TOp::Mod}},
        };
        if (level == int(levels.size()))
            return Unary();
        TExprPtr left = Level(level + 1);
        for (;;) {
            const TLevelOp* found = nullptr;
            for (const auto& op : levels[size_t(level)])
                if (IsOp(op.Op))
                    found = &op;
            if (!found)
                return left;
            const TPos pos = Next().Pos;
            const std::string_view text = found->Op;
            // The table is common to both dialects, so the operators that only JScript has are
            // turned away here.
            if (!js && (text == ">>>" || text == "===" || text == "!=="))
                Error("Unexpected '" + std::string(text) + "'", pos);
            TOp code = found->Code;
            if (code == TOp::CDiv && js)
                code = TOp::Div;
            // Reading the right side one level tighter makes operators group from the left: 10 - 4
            // - 3 becomes (10 - 4) - 3 = 3. It also gives 1 + 2 * 3 its product as the right
            // operand.
            TExprPtr right = Level(level + 1);
            if (text == "===" || text == "!==")
                left = StrictEquality(text == "===", std::move(left), std::move(right), pos);
            else
                left = MakeBinary(code, std::move(left), std::move(right), pos);
        }
    }

    // a === b: equal and of the same kind (numbers are one kind).
    TExprPtr StrictEquality(bool equal, TExprPtr a, TExprPtr b, TPos pos) {
        std::vector<TExprPtr> args;
        args.push_back(std::move(a));
        args.push_back(std::move(b));
        args.push_back(Literal(QVScriptValue(equal), pos));
        // Measured before args is moved into the node. The depth is set by hand here, so Checked
        // gets an empty list of children.
        const int depth = DepthOf(args) + 1;
        auto node = std::make_unique<TStrictEquality>(pos, std::move(args), dialect);
        node->Depth = depth;
        return Checked(std::move(node), {});
    }

    // Evaluates both operands, left first, and compares values only if the kinds agree, so nothing
    // is converted between text and number. For 3 !== "3" the kinds differ, same is false and
    // equal is false, so the result is true.
    class TStrictEquality : public TExpr {
    public:
        TStrictEquality(TPos pos, std::vector<TExprPtr> args, TDialect dialect)
            : TExpr(pos), Args(std::move(args)), Dialect(dialect) {}
        QVScriptValue Eval(TCallCtx& ctx) const override {
            const QVScriptValue a = Args[0]->Eval(ctx);
            const QVScriptValue b = Args[1]->Eval(ctx);
            const bool equal = Args[2]->Eval(ctx).Bool();
            // Whole and fractional numbers have different kinds but count as one here, so 1 ===
            // 1.0 goes on to compare the values.
            const bool sameKind = a.Kind() == b.Kind() || (a.IsNumber() && b.IsNumber());
            const bool same = sameKind && Binary(ctx, TOp::Eq, a, b, Dialect, Pos).Bool();
            return QVScriptValue(same == equal);
        }
        // Exactly three entries in this order: left operand, right operand, and a literal that is
        // true for === and false for !==.
        std::vector<TExprPtr> Args;
        TDialect Dialect;
    };

    // A type word after the parenthesis settles it. A registered type name needs more proof, as
    // (T) might just be a value in parentheses: the token after it must start an operand. So (T)x
    // and (T)(x) are conversions, but (T) - 1 is a subtraction.
    bool IsCast() const {
        if (!IsOp("(") || js)
            return false;
        if (IsTypeWord(1))
            return true;
        const TToken& next = Tok(3);
        return Tok(1).Kind == TTok::Ident && TypeNamed(Tok(1).Text) && IsOp(")", 2) &&
               (next.Kind == TTok::Ident || next.Kind == TTok::Int || next.Kind == TTok::Float ||
                next.Kind == TTok::Text || next.Kind == TTok::Char ||
                (next.Kind == TTok::Op && next.Text == "("));
    }

    // Prefix operators call back into Unary, so they can be stacked, as in !!x or -~x, and bind
    // tighter than any binary operator.
    TExprPtr Unary() {
        TNest nest(*this);
        const TPos pos = Where();
        if (TExprPtr e = PrefixOperator({{"!", TUnaryOp::LogicalNot},
                                         {"~", TUnaryOp::BitNot},
                                         {"-", TUnaryOp::Neg},
                                         {"+", TUnaryOp::Plus}},
                                        [this] { return Unary(); }))
            return e;
        if (IsOp("++") || IsOp("--")) {
            const int delta = Next().Text == "++" ? 1 : -1;
            return IncDec(Unary(), delta, true, pos);
        }
        if (IsCast()) {
            Next();
            const auto type = TypeSpec();
            ExpectOp(")");
            // There is no conversion to void or to an object type.
            if (!type || type->Var == QVVar::Object)
                Error("Bad conversion", pos);
            // The operand is a Unary, so (int)a + b converts only a.
            TExprPtr operand = Unary();
            const TExpr* x = operand.get();
            return Checked(std::make_unique<TCast>(pos, type->Var, std::move(operand)), {x});
        }
        return Postfix(Primary());
    }

    // Common to both forms; prefix tells ++i from i++. Something that cannot be assigned to, such
    // as 5++, is refused here.
    TExprPtr IncDec(TExprPtr target, int delta, bool prefix, TPos pos) {
        target = RequireLValue(std::move(target), "a variable");
        const TExpr* x = target.get();
        return Checked(std::make_unique<TIncDec>(pos, std::move(target), delta, prefix), {x});
    }

    // An argument is a full assignment expression; the commas between arguments are left for the
    // caller.
    TExprPtr ArgumentExpression() override { return Assignment(); }

    // Class names are compared in upper case, so their spelling is free of case, and the
    // parentheses may be left out.
    TExprPtr New(TPos pos) {
        const TPos namePos = Where();
        const std::string name = ExpectName("a class name");
        const std::string upper = Upper(name);
        std::vector<TExprPtr> args;
        const bool parens = AcceptOp("(");
        if (parens)
            args = Arguments(")");
        if (upper == "TSTRINGLIST") {
            if (!args.empty())
                Error("new TStringList takes no arguments", namePos);
            return std::make_unique<TNewList>(pos);
        }
        if (upper == "ARRAY" && js) {
            // One argument is passed on as a size, several as the elements: new Array(5) against
            // new Array(1, 2).
            const bool sized = args.size() == 1;
            return ArrayLiteral(std::move(args), pos, sized);
        }
        // There is no error object: the message expression itself stands for it, which makes it
        // usable directly in throw.
        if (upper == "ERROR" || upper == "EXCEPTION") {
            if (args.size() != 1)
                Error("new " + name + " takes the message", namePos);
            return std::move(args[0]);
        }
        Error("Unknown class '" + name + "': only TStringList is offered", namePos);
    }

    // Literals are tried first. A name followed by a parenthesis is a call, any other name a
    // variable or constant; array literals in square brackets work in both dialects.
    TExprPtr Primary() {
        const TPos pos = Where();
        if (TExprPtr literal = LiteralAtCursor())
            return literal;
        if (AcceptOp("(")) {
            TExprPtr e = Expression();
            ExpectOp(")");
            return e;
        }
        if (AcceptOp("["))
            return ArrayLiteral(Arguments("]"), pos);
        if (AcceptKw("new"))
            return New(pos);
        if (IsName()) {
            const std::string name = Next().Text;
            if (AcceptOp("("))
                return Call(name, Arguments(")"), pos);
            return Name(name, pos);
        }
        Expected("an expression");
    }

    // Applies suffixes from left to right, each wrapping what has been read so far: in a.b[0]++
    // the member comes first, then the index, then the increment. -> means the same as the dot and
    // exists only in C++Script.
    TExprPtr Postfix(TExprPtr e) {
        for (;;) {
            const TPos pos = Where();
            if (AcceptOp("[")) {
                TExprPtr key = Expression();
                ExpectOp("]");
                e = MakeIndex(std::move(e), std::move(key), pos);
            } else if (AcceptOp(".") || (!js && AcceptOp("->"))) {
                e = MemberAfterDot(std::move(e));
            } else if (IsOp("++") || IsOp("--")) {
                const int delta = Next().Text == "++" ? 1 : -1;
                e = IncDec(std::move(e), delta, false, pos);
            } else {
                return e;
            }
        }
    }
};

} // namespace

// The class is local to this source file, so other sources obtain the parser through this
// function.
std::unique_ptr<TParser> MakeCFamilyParser(std::vector<TToken> tokens, TDialect dialect,
                                           const TRegistry& registry, TProgram& program) {
    return std::make_unique<TCFamilyParser>(std::move(tokens), dialect, registry, program);
}

} // namespace se
