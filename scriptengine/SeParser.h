// What the four front ends share: tokens, scopes and declarations, names resolved once the whole
// script is read, node building with the depth bound, and the host's registrations.
#pragma once
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "SeLexer.h"
#include "SeStmt.h"

namespace se {

// The slot of a function's result among its locals (a name no script can write).
inline constexpr const char* resultSlotName = " result";

// The host's registrations at the time of compile.
struct TRegistry {
    std::unordered_map<std::string, int64_t> EnumMembers; // upper-case member → value
    std::unordered_set<std::string> EnumTypes;            // upper-case type names
    std::unordered_map<std::string, std::shared_ptr<const THostRoutine>> Routines;
    std::unordered_map<std::string, QVScriptValue> Objects;
};

class TParser {
public:
    TParser(std::vector<TToken> tokens, TDialect dialect, const TRegistry& registry, TProgram& program);
    virtual ~TParser() = default;
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    // Parses the script into the program; throws TCompileError.
    void Run();

protected:
    virtual void ParseProgram() = 0;
    // Words of the dialect that cannot name anything (upper case where keywords ignore case).
    virtual bool IsReserved(const std::string& word) const = 0;

    // --- tokens ---
    const TToken& Tok(size_t ahead = 0) const;
    TPos Where() const { return Tok().Pos; }
    const TToken& Next();
    bool IsOp(std::string_view op, size_t ahead = 0) const;
    bool AcceptOp(std::string_view op);
    void ExpectOp(std::string_view op);
    bool IsKw(std::string_view keyword, size_t ahead = 0) const;
    bool AcceptKw(std::string_view keyword);
    void ExpectKw(std::string_view keyword);
    bool IsName(size_t ahead = 0) const; // an identifier that is no keyword
    std::string ExpectName(const char* what);
    [[noreturn]] void Error(const std::string& message, TPos pos) const;
    [[noreturn]] void Expected(const std::string& what) const;
    std::string Describe(const TToken& token) const;

    // Counts one level of nesting (statements, parentheses) and keeps the native stack in bounds.
    class TNest {
    public:
        explicit TNest(TParser& parser);
        ~TNest() { --parser.nesting; }
        TNest(const TNest&) = delete;
        TNest& operator=(const TNest&) = delete;

    private:
        TParser& parser;
    };

    // --- declarations ---
    TFunction& Main() { return *prog.Main; }
    bool InMain() const { return fn == prog.Main.get(); }
    void BeginRoutine(TFunction& routine);
    void EndRoutine();
    void PushScope();
    void PopScope();
    size_t ScopeDepth() const { return scopes.size(); }
    TFunction& DeclareFunction(const std::string& name, TPos pos);
    int DeclareLocal(const std::string& name, const TType& type, TPos pos, bool reuse = false,
                     bool functionScope = false);
    int DeclareGlobal(const std::string& name, const TType& type, TPos pos, bool reuse = false);
    void DeclareConst(const std::string& name, QVScriptValue value, TPos pos, bool global);
    // Declares a variable and gives the statement that sets its first value where it stands.
    TStmtPtr DeclareVariable(const std::string& name, const TType& type, TPos pos, TExprPtr init, bool global,
                             bool reuse = false);
    TExprPtr VariableRef(bool global, int index, TPos pos) const;
    TExprPtr LocalRef(int slot, TPos pos) const { return VariableRef(false, slot, pos); }
    void CheckArraySize(const TType& type, TPos pos) const;

    // --- names ---
    TExprPtr Name(const std::string& name, TPos pos, bool wantsLValue = false);
    TExprPtr Call(const std::string& name, std::vector<TExprPtr> args, TPos pos);
    std::optional<TType> TypeNamed(const std::string& name) const;
    QVScriptValue ConstantValue(const TExprPtr& expr) const;
    TExprPtr RequireLValue(TExprPtr expr, const char* what) const;

    // Opens the body of a routine: its parameters become its first locals, then its result
    // (a function's), under resultName.
    void BeginBody(TFunction& routine, TPos pos, const char* resultName);
    void EndBody(TFunction& routine, TStmtPtr body);

    // --- expressions shared by the front ends ---
    // One argument of a list (the C family: an assignment expression).
    virtual TExprPtr ArgumentExpression() = 0;
    // Arguments after the opening bracket, up to close.
    std::vector<TExprPtr> Arguments(const char* close);
    // A number, text or character token at the cursor as a literal (consumed); null otherwise.
    TExprPtr LiteralAtCursor();
    TExprPtr ArrayLiteral(std::vector<TExprPtr> items, TPos pos, bool sized = false) const;
    // After '.': the member and its arguments in () or []; with bare (Basic statements) also a
    // list without parentheses when BareArgumentsFollow says one follows.
    TExprPtr MemberAfterDot(TExprPtr object, bool bare = false);
    virtual bool BareArgumentsFollow() const { return false; }

    enum class TLevelKind : uint8_t { Binary, And, Or };
    struct TLevelOp {
        const char* Text;
        bool Word; // a keyword, not an operator token
        TOp Op;
        TLevelKind Kind = TLevelKind::Binary;
    };
    // operand { op operand }, left-associative; And/Or short-circuit (Pascal and Basic: bitwise
    // on integers).
    TExprPtr ParseLevel(std::initializer_list<TLevelOp> ops, const std::function<TExprPtr()>& operand);
    // A prefix operator of ops (a word or an operator token) at the cursor, applied to operand();
    // null when none stands there.
    TExprPtr PrefixOperator(std::initializer_list<std::pair<const char*, TUnaryOp>> ops,
                            const std::function<TExprPtr()>& operand);

    // --- nodes ---
    TExprPtr Checked(TExprPtr expr, std::initializer_list<const TExpr*> children) const;
    TExprPtr MakeBinary(TOp op, TExprPtr a, TExprPtr b, TPos pos) const;
    TExprPtr MakeUnary(TUnaryOp op, TExprPtr a, TPos pos) const;
    TExprPtr MakeLogical(bool isAnd, bool bitwise, TExprPtr a, TExprPtr b, TPos pos) const;
    TExprPtr MakeIndex(TExprPtr base, TExprPtr key, TPos pos) const;
    TExprPtr MakeMember(TExprPtr object, const std::string& name, std::vector<TExprPtr> args, TPos pos) const;
    TExprPtr Literal(QVScriptValue value, TPos pos) const {
        return std::make_unique<TLiteral>(pos, std::move(value));
    }
    int DepthOf(const std::vector<TExprPtr>& exprs) const;
    // Pascal and Basic: the member named at the cursor needs arguments in () or [].
    bool MemberTakesArguments(const std::string& name) const;

    // Jumps need a loop (or a C switch) around them.
    class TLoopScope {
    public:
        TLoopScope(TParser& parser, bool isSwitch = false) : parser(parser), isSwitch(isSwitch) {
            ++(isSwitch ? parser.switches : parser.loops);
        }
        ~TLoopScope() { --(isSwitch ? parser.switches : parser.loops); }
        TLoopScope(const TLoopScope&) = delete;
        TLoopScope& operator=(const TLoopScope&) = delete;

    private:
        TParser& parser;
        bool isSwitch;
    };
    TStmtPtr Jump(TFlow flow, TPos pos) const;
    TStmtPtr MakeBlock(std::vector<TStmtPtr> items, TPos pos) const;

    TDialect dialect;
    TProgram& prog;
    TFunction* fn = nullptr;
    int loops = 0;
    int switches = 0;

private:
    struct TSymbol {
        bool IsConst = false;
        int Slot = -1;
        TType Type;
        QVScriptValue Value;
    };

    std::vector<TToken> toks;
    size_t p = 0;
    const TRegistry& reg;
    std::vector<std::unordered_map<std::string, TSymbol>> scopes;
    std::vector<std::vector<std::unordered_map<std::string, TSymbol>>> savedScopes;
    std::vector<TFunction*> savedRoutines;
    std::unordered_map<std::string, int> globals;
    std::unordered_map<std::string, QVScriptValue> globalConsts;
    std::vector<TDeferred*> deferred;
    int nesting = 0;
    const char* stackLimit;

    const TSymbol* FindLocal(const std::string& upper) const;
    void CheckFree(const std::string& upper, TPos pos, bool allowGlobal) const;
    void Resolve(TDeferred& d);
    void ResolveName(TDeferred& d, const std::string& upper);
    void ResolveCall(TDeferred& d, const std::string& upper);
    TExprPtr CallFunction(const TFunction& target, std::vector<TExprPtr> args, TPos pos) const;
    TExprPtr CallHost(std::shared_ptr<const THostRoutine> routine, std::vector<TExprPtr> args,
                      TPos pos) const;
    TExprPtr CallBuiltin(const std::string& name, std::vector<TExprPtr> args, TPos pos) const;
    bool CallsWithoutParens() const { return dialect == TDialect::Pascal || dialect == TDialect::Basic; }
};

} // namespace se
