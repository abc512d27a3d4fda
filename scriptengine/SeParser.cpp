/*
 * Holds the parser core that the dialect front ends share: it reads tokens, keeps the tables of
 * names and builds the nodes of the program. ParseProgram supplies the grammar and calls the
 * helpers here. Names are looked up in the local scopes and then among the globals known so far;
 * what is not found becomes a TDeferred node, which Run resolves once the whole script has been
 * read. Hence a script may use routines and globals before their declaration. The token cursor,
 * the current routine and its scopes are shared state, so the Begin and End calls must pair up.
 * The first error ends the parse by throwing TCompileError.
 */
#include "SeParser.h"

#include "SeBuiltins.h"

namespace se {

namespace {

struct TTypeName {
    const char* Name;
    int Var;
};

// Names must be in upper case, because TypeNamed compares them with the upper-cased identifier.
// Several may share a kind: EXTENDED is held as a Double.
const TTypeName typeNames[] = {
    {"BYTE", QVVar::Byte},         {"SHORTINT", QVVar::ShortInt},  {"WORD", QVVar::Word},
    {"SMALLINT", QVVar::SmallInt}, {"INTEGER", QVVar::Integer},    {"LONGINT", QVVar::Integer},
    {"CARDINAL", QVVar::LongWord}, {"LONGWORD", QVVar::LongWord},  {"DWORD", QVVar::LongWord},
    {"INT64", QVVar::Int64},       {"UINT64", QVVar::UInt64},      {"BOOLEAN", QVVar::Boolean},
    {"SINGLE", QVVar::Single},     {"DOUBLE", QVVar::Double},      {"REAL", QVVar::Double},
    {"EXTENDED", QVVar::Double},   {"STRING", QVVar::String},      {"ANSISTRING", QVVar::String},
    {"VARIANT", QVVar::Variant},   {"TSTRINGLIST", QVVar::Object},
};

} // namespace

// Code outside any routine belongs to "(main)", which becomes the current routine with one open
// scope, so that declarations have a place from the start. The stack limit is an address on the
// current stack, so parsing must run on that same stack.
TParser::TParser(std::vector<TToken> tokens, TDialect dialect, const TRegistry& registry, TProgram& program)
    : dialect(dialect), prog(program), toks(std::move(tokens)), reg(registry),
      stackLimit(StackLimitHere(program.Limits.StackReserve)) {
    prog.Dialect = dialect;
    prog.Main = std::make_unique<TFunction>();
    prog.Main->Name = "(main)";
    prog.Main->Defined = true;
    fn = prog.Main.get();
    scopes.emplace_back();
}

void TParser::Run() {
    ParseProgram();
    // The order of the list matters. Arguments are parsed before their call is made, so in f(g(x))
    // the entries are x, g, f, and an argument has its target by the time the outer call asks
    // whether it is a variable. Resolving must not add entries, since this loop walks the list.
    for (TDeferred* d : deferred)
        Resolve(*d);
    // A routine that was only announced would leave its calls without a body to run.
    for (const auto& f : prog.Functions)
        if (!f->Defined)
            Error("Routine '" + f->Name + "' is declared but has no body", f->Pos);
}

// --- tokens ---

const TToken& TParser::Tok(size_t ahead) const {
    // Looking past the end yields the last token again, so callers may peek without checking. The
    // list must hold at least one token, or size() - 1 wraps around.
    return toks[std::min(p + ahead, toks.size() - 1)];
}

// Returns the token it steps over. The cursor stops at the last token, so a loop that skips tokens
// has to test for the end itself. The reference stays good because moving the cursor leaves the
// tokens alone.
const TToken& TParser::Next() {
    const TToken& t = Tok();
    if (p < toks.size() - 1)
        ++p;
    return t;
}

bool TParser::IsOp(std::string_view op, size_t ahead) const {
    const TToken& t = Tok(ahead);
    // The kind is tested too, as a text literal "+" carries the same Text as the operator.
    return t.Kind == TTok::Op && t.Text == op;
}

// Consumes the token only on a match, which lets callers try alternatives in turn; ExpectOp turns
// a miss into an error.
bool TParser::AcceptOp(std::string_view op) {
    if (!IsOp(op))
        return false;
    Next();
    return true;
}

void TParser::ExpectOp(std::string_view op) {
    if (!AcceptOp(op))
        Expected("'" + std::string(op) + "'");
}

bool TParser::IsKw(std::string_view keyword, size_t ahead) const {
    const TToken& t = Tok(ahead);
    if (t.Kind != TTok::Ident)
        return false;
    // C++ and JScript distinguish case, Pascal and Basic do not: there BEGIN matches "begin".
    if (dialect == TDialect::Cpp || dialect == TDialect::JScript)
        return t.Text == keyword;
    return Upper(t.Text) == Upper(keyword);
}

bool TParser::AcceptKw(std::string_view keyword) {
    if (!IsKw(keyword))
        return false;
    Next();
    return true;
}

void TParser::ExpectKw(std::string_view keyword) {
    if (!AcceptKw(keyword))
        Expected("'" + std::string(keyword) + "'");
}

bool TParser::IsName(size_t ahead) const {
    const TToken& t = Tok(ahead);
    if (t.Kind != TTok::Ident)
        return false;
    const bool exact = dialect == TDialect::Cpp || dialect == TDialect::JScript;
    // IsReserved gets the spelling as written in C++ and JScript, but upper case in Pascal and
    // Basic, so the word list of a front end must follow that.
    return !IsReserved(exact ? t.Text : Upper(t.Text));
}

// Returns the spelling of the script for use in messages; the name tables are keyed by Upper of
// it.
std::string TParser::ExpectName(const char* what) {
    if (!IsName())
        Expected(what);
    return Next().Text;
}

// Does not return. Callers rely on this and go on as if the tested condition held.
void TParser::Error(const std::string& message, TPos pos) const {
    throw TCompileError(message, pos);
}

// The end and a line break have nothing printable to quote, and a text literal is named by its
// kind instead of repeating its contents.
std::string TParser::Describe(const TToken& t) const {
    switch (t.Kind) {
    case TTok::End:
        return "the end of the script";
    case TTok::Newline:
        return "the end of the line";
    case TTok::Text:
        return "a text";
    default:
        return "'" + t.Text + "'";
    }
}

void TParser::Expected(const std::string& what) const {
    Error("Expected " + what + " but found " + Describe(Tok()), Where());
}

// Placed on the stack of a recursive parsing method, it counts one level and stops the descent in
// two ways: by the configured number of levels, and by the address of a local, which sinks below
// stackLimit when the stack runs short before the count is reached.
TParser::TNest::TNest(TParser& parser) : parser(parser) {
    ++parser.nesting;
    char probe = 0;
    if (parser.nesting > parser.prog.Limits.MaxNesting || &probe < parser.stackLimit)
        parser.Error("Nesting too deep (more than " + std::to_string(parser.prog.Limits.MaxNesting) +
                         " levels)",
                     parser.Where());
}

// --- declarations ---

void TParser::BeginRoutine(TFunction& routine) {
    // The outer routine and its scopes are put aside, so its locals are invisible inside the new
    // one. The stacks of saved state allow nested routines. The clear is needed because a
    // moved-from vector has no guaranteed contents.
    savedRoutines.push_back(fn);
    savedScopes.push_back(std::move(scopes));
    scopes.clear();
    scopes.emplace_back();
    fn = &routine;
}

// Undoes the latest BeginRoutine; a call without one would read from an empty stack.
void TParser::EndRoutine() {
    fn = savedRoutines.back();
    savedRoutines.pop_back();
    scopes = std::move(savedScopes.back());
    savedScopes.pop_back();
}

void TParser::PushScope() {
    scopes.emplace_back();
}

// Forgets the names but not their slots: two sibling blocks that each declare i use two slots of
// the routine.
void TParser::PopScope() {
    scopes.pop_back();
}

// With allowGlobal an existing global of that name passes, for dialects that permit declaring a
// variable twice. Constants and routines still clash.
void TParser::CheckFree(const std::string& upper, TPos pos, bool allowGlobal) const {
    if ((globals.count(upper) && !allowGlobal) || globalConsts.count(upper) || prog.ByName.count(upper))
        Error("Identifier redeclared: '" + upper + "'", pos);
}

TFunction& TParser::DeclareFunction(const std::string& name, TPos pos) {
    const std::string upper = Upper(name);
    if (globals.count(upper) || globalConsts.count(upper))
        Error("Identifier redeclared: '" + name + "'", pos);
    // An entry without a body is a forward declaration; the same object is handed out again, so
    // that calls and the later body meet in it.
    if (auto it = prog.ByName.find(upper); it != prog.ByName.end()) {
        if (it->second->Defined)
            Error("Identifier redeclared: '" + name + "'", pos);
        return *it->second;
    }
    auto routine = std::make_unique<TFunction>();
    routine->Name = name;
    routine->Pos = pos;
    // Lets CallFunction accept any number of arguments.
    routine->LooseArguments = dialect == TDialect::JScript;
    TFunction& out = *routine;
    // The program owns the routine through a pointer, so the reference returned and the one in
    // ByName survive growth of the list.
    prog.Functions.push_back(std::move(routine));
    prog.ByName[upper] = &out;
    return out;
}

int TParser::DeclareLocal(const std::string& name, const TType& type, TPos pos, bool reuse,
                          bool functionScope) {
    const std::string upper = Upper(name);
    // functionScope places the name in the outermost scope of the routine, where it outlives the
    // block that declares it.
    auto& scope = functionScope ? scopes.front() : scopes.back();
    if (auto it = scope.find(upper); it != scope.end()) {
        // A permitted redeclaration returns the old slot and keeps its first type; the new one is
        // ignored. A constant cannot be taken over this way.
        if (reuse && !it->second.IsConst)
            return it->second.Slot;
        Error("Identifier redeclared: '" + name + "'", pos);
    }
    CheckArraySize(type, pos);
    TSymbol symbol;
    // The slot number is the index of the type in Slots: with three slots in use the new variable
    // gets 3. Number and push must stay together.
    symbol.Slot = int(fn->Slots.size());
    symbol.Type = type;
    fn->Slots.push_back(type);
    scope[upper] = symbol;
    return symbol.Slot;
}

int TParser::DeclareGlobal(const std::string& name, const TType& type, TPos pos, bool reuse) {
    const std::string upper = Upper(name);
    CheckFree(upper, pos, reuse);
    // Found here means reuse was allowed, since CheckFree has thrown otherwise.
    if (auto it = globals.find(upper); it != globals.end())
        return it->second;
    CheckArraySize(type, pos);
    // The index counts for GlobalTypes and GlobalNames alike, so both must grow in step.
    const int index = int(prog.GlobalTypes.size());
    prog.GlobalTypes.push_back(type);
    prog.GlobalNames.push_back(name);
    globals[upper] = index;
    return index;
}

// A constant gets no slot: its value is kept in the table and put into the tree as a literal at
// each use. A local one is checked against the innermost scope only and may therefore hide outer
// names.
void TParser::DeclareConst(const std::string& name, QVScriptValue value, TPos pos, bool global) {
    const std::string upper = Upper(name);
    if (global) {
        CheckFree(upper, pos, false);
        globalConsts[upper] = std::move(value);
        return;
    }
    if (scopes.back().count(upper))
        Error("Identifier redeclared: '" + name + "'", pos);
    TSymbol symbol;
    symbol.IsConst = true;
    symbol.Value = std::move(value);
    scopes.back()[upper] = symbol;
}

// Yields a statement in either case: an assignment when there is an initial value, else a TInit
// node for the same variable.
TStmtPtr TParser::DeclareVariable(const std::string& name, const TType& type, TPos pos, TExprPtr init,
                                  bool global, bool reuse) {
    const int index = global ? DeclareGlobal(name, type, pos, reuse) : DeclareLocal(name, type, pos, reuse);
    TExprPtr ref = VariableRef(global, index, pos);
    if (init)
        return std::make_unique<TAssign>(pos, std::move(ref), std::move(init), std::nullopt, dialect);
    return std::make_unique<TInit>(pos, std::move(ref));
}

TExprPtr TParser::VariableRef(bool global, int index, TPos pos) const {
    // A local index refers to the current routine and means nothing after EndRoutine. That is why
    // resolving, which runs later, asks for globals only.
    const TType& type = global ? prog.GlobalTypes[size_t(index)] : fn->Slots[size_t(index)];
    return std::make_unique<TVariable>(pos, global, index, type);
}

void TParser::CheckArraySize(const TType& type, TPos pos) const {
    if (!type.IsArray || !type.Fixed)
        return;
    // High may be Low - 1, which describes an empty array: 0..-1 is allowed, 0..-2 is not. Arrays
    // without fixed bounds have returned already.
    if (type.High < type.Low - 1)
        Error("Array bounds out of order", pos);
    if (type.High - type.Low + 1 > prog.Limits.MaxArrayItems ||
        (type.Low < 0 && type.High > INT64_MAX + type.Low))
        Error("Array too large (the bound is " + std::to_string(prog.Limits.MaxArrayItems) + " elements)",
              pos);
}

// --- names ---

const TParser::TSymbol* TParser::FindLocal(const std::string& upper) const {
    // Walks from the innermost scope outwards, so that an inner declaration hides an outer one.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
        if (auto found = it->find(upper); found != it->end())
            return &found->second;
    return nullptr;
}

TExprPtr TParser::Name(const std::string& name, TPos pos, bool wantsLValue) {
    const std::string upper = Upper(name);
    if (const TSymbol* symbol = FindLocal(upper)) {
        // A constant is replaced by its value on the spot, so a wish to assign to it has to be
        // refused here.
        if (symbol->IsConst) {
            if (wantsLValue)
                Error("Cannot assign to the constant '" + name + "'", pos);
            return Literal(symbol->Value, pos);
        }
        return LocalRef(symbol->Slot, pos);
    }
    if (auto it = globals.find(upper); it != globals.end())
        return VariableRef(true, it->second, pos);
    // May be a later global, a global constant, a routine or something the host supplies. The list
    // keeps a plain pointer while the tree owns the node, so the node must live until Run has
    // resolved it. The wish to assign is noted and checked then.
    auto d = std::make_unique<TDeferred>(pos, name);
    d->WantsLValue = wantsLValue;
    deferred.push_back(d.get());
    return d;
}

TExprPtr TParser::Call(const std::string& name, std::vector<TExprPtr> args, TPos pos) {
    const std::string upper = Upper(name);
    const TSymbol* symbol = FindLocal(upper);
    auto global = globals.find(upper);
    // Basic writes an index with round brackets, so a(3) on a variable is an element access. A
    // local constant hides a global of that name and leads to the error below.
    if ((symbol && !symbol->IsConst) || (!symbol && global != globals.end())) {
        if (dialect != TDialect::Basic)
            Error("'" + name + "' is not a routine", pos);
        if (args.size() != 1)
            Error("One index expected for '" + name + "'", pos);
        return MakeIndex(symbol ? LocalRef(symbol->Slot, pos) : VariableRef(true, global->second, pos),
                         std::move(args[0]), pos);
    }
    if (symbol)
        Error("'" + name + "' is not a routine", pos);
    auto d = std::make_unique<TDeferred>(pos, name);
    d->IsCall = true;
    // Taken before the arguments are moved away, as afterwards the list is empty.
    d->Depth = DepthOf(args) + 1;
    d->Args = std::move(args);
    deferred.push_back(d.get());
    return d;
}

std::optional<TType> TParser::TypeNamed(const std::string& name) const {
    const std::string upper = Upper(name);
    for (const auto& t : typeNames)
        if (upper == t.Name)
            return TType::Scalar(t.Var);
    // Values of a host enumeration are plain integers to the script.
    if (reg.EnumTypes.count(upper))
        return TType::Scalar(QVVar::Integer);
    return std::nullopt;
}

QVScriptValue TParser::ConstantValue(const TExprPtr& expr) const {
    if (!expr->IsConstant())
        Error("Constant expression expected", expr->Pos);
    // The expression is evaluated while parsing, in a context of its own that is given 1048576
    // steps and the stack limit of the parser.
    TCallCtx ctx;
    ctx.Program = &prog;
    ctx.Steps = 1 << 20;
    ctx.StackLimit = stackLimit;
    try {
        return expr->Eval(ctx);
    } catch (const TScriptError& e) {
        // A run-time error becomes a compile error; if it carries no line, the place of the
        // expression is reported.
        Error(e.Message, e.Pos.Line ? e.Pos : expr->Pos);
    }
}

TExprPtr TParser::RequireLValue(TExprPtr expr, const char* what) const {
    // A deferred name cannot tell yet whether it is a variable; the mark makes Resolve check it
    // later.
    if (auto* d = dynamic_cast<TDeferred*>(expr.get())) {
        d->WantsLValue = true;
        return expr;
    }
    if (!expr->AsLValue())
        Error("Cannot assign to this: " + std::string(what) + " expected", expr->Pos);
    return expr;
}

void TParser::Resolve(TDeferred& d) {
    const std::string upper = Upper(d.Name);
    if (d.IsCall)
        ResolveCall(d, upper);
    else
        ResolveName(d, upper);
    // Both branches have set Target or thrown, so it can be used here without a test.
    if (d.WantsLValue && !d.Target->AsLValue())
        Error("Cannot assign to '" + d.Name + "'", d.Pos);
}

void TParser::ResolveName(TDeferred& d, const std::string& upper) {
    QVScriptValue constant;
    // The order of these tests decides which meaning wins: declarations of the script first, then
    // the host's objects, enumeration members and routines, then built-ins. A script routine may
    // thus replace a built-in of the same name. A bare routine name is a call only where the
    // dialect allows calls without brackets.
    if (auto g = globals.find(upper); g != globals.end()) {
        d.Target = VariableRef(true, g->second, d.Pos);
    } else if (auto c = globalConsts.find(upper); c != globalConsts.end()) {
        d.Target = Literal(c->second, d.Pos);
    } else if (auto f = prog.ByName.find(upper); f != prog.ByName.end()) {
        if (!CallsWithoutParens())
            Error("'" + d.Name + "' is a routine: call it with ()", d.Pos);
        d.Target = CallFunction(*f->second, {}, d.Pos);
    } else if (auto o = reg.Objects.find(upper); o != reg.Objects.end()) {
        d.Target = Literal(o->second, d.Pos);
    } else if (auto e = reg.EnumMembers.find(upper); e != reg.EnumMembers.end()) {
        d.Target = Literal(QVScriptValue(e->second), d.Pos);
    } else if (auto r = reg.Routines.find(upper); r != reg.Routines.end()) {
        if (!CallsWithoutParens())
            Error("'" + d.Name + "' is a routine: call it with ()", d.Pos);
        d.Target = CallHost(r->second, {}, d.Pos);
    } else if (FindBuiltinConstant(upper, constant)) {
        d.Target = Literal(constant, d.Pos);
    } else if (FindBuiltin(upper)) {
        if (!CallsWithoutParens())
            Error("'" + d.Name + "' is a routine: call it with ()", d.Pos);
        d.Target = CallBuiltin(upper, {}, d.Pos);
    } else if (TypeNamed(upper)) {
        Error("Type name '" + d.Name + "' used as a value", d.Pos);
    } else {
        Error("Unknown identifier '" + d.Name + "'", d.Pos);
    }
}

void TParser::ResolveCall(TDeferred& d, const std::string& upper) {
    std::vector<TExprPtr> args = std::move(d.Args);
    QVScriptValue constant;
    // Same rule as in Call, for a Basic array that is declared further down than its use.
    if (auto g = globals.find(upper); g != globals.end()) {
        if (dialect != TDialect::Basic || args.size() != 1)
            Error("'" + d.Name + "' is not a routine", d.Pos);
        d.Target = MakeIndex(VariableRef(true, g->second, d.Pos), std::move(args[0]), d.Pos);
    } else if (auto f = prog.ByName.find(upper); f != prog.ByName.end()) {
        d.Target = CallFunction(*f->second, std::move(args), d.Pos);
    } else if (auto r = reg.Routines.find(upper); r != reg.Routines.end()) {
        d.Target = CallHost(r->second, std::move(args), d.Pos);
    } else if (auto type = TypeNamed(upper); type && type->Var != QVVar::Object) {
        if (args.size() != 1)
            Error("One value expected for the conversion to " + d.Name, d.Pos);
        d.Target = Checked(std::make_unique<TCast>(d.Pos, type->Var, std::move(args[0])), {});
    } else if (FindBuiltin(upper)) {
        d.Target = CallBuiltin(upper, std::move(args), d.Pos);
    } else if (globalConsts.count(upper) || reg.Objects.count(upper) || reg.EnumMembers.count(upper) ||
               FindBuiltinConstant(upper, constant)) {
        Error("'" + d.Name + "' is not a routine", d.Pos);
    } else {
        Error("Unknown identifier '" + d.Name + "'", d.Pos);
    }
}

namespace {

// Gives "3 given, 1 to 2 expected", or a single number when no parameter is optional.
std::string CountText(size_t given, int required, size_t total) {
    std::string expected = size_t(required) == total
                               ? std::to_string(total)
                               : std::to_string(required) + " to " + std::to_string(total);
    return std::to_string(given) + " given, " + expected + " expected";
}

} // namespace

TExprPtr TParser::CallFunction(const TFunction& target, std::vector<TExprPtr> args, TPos pos) const {
    const size_t params = target.Params.size();
    const int required = target.RequiredCount();
    // Loose routines skip the count test: missing arguments are filled in below, and surplus ones
    // stay in the list behind the parameters.
    if (!target.LooseArguments && (args.size() < size_t(required) || args.size() > params))
        Error("Wrong number of arguments for '" + target.Name +
                  "': " + CountText(args.size(), required, params),
              pos);
    // After this loop there is an argument for each parameter, which the next loop relies on.
    for (size_t i = args.size(); i < params; ++i)
        args.push_back(Literal(target.Params[i].Default, pos));
    uint64_t refMask = 0;
    // Bit i marks argument i as passed by reference: if only the second one is, the mask is 2.
    // With 64 bits, a reference parameter at index 64 or above has no place in it.
    for (size_t i = 0; i < params; ++i) {
        if (!target.Params[i].ByRef)
            continue;
        if (i >= 64)
            Error("Too many reference parameters", pos);
        if (!args[i]->AsLValue())
            Error("Argument " + std::to_string(i + 1) + " of '" + target.Name + "' must be a variable",
                  args[i]->Pos);
        refMask |= uint64_t(1) << i;
    }
    // Depth has to be read before the arguments move into the node.
    const int depth = DepthOf(args) + 1;
    auto call = std::make_unique<TScriptCall>(pos, &target, std::move(args), refMask);
    call->Depth = depth;
    return call;
}

TExprPtr TParser::CallHost(std::shared_ptr<const THostRoutine> routine, std::vector<TExprPtr> args,
                           TPos pos) const {
    const size_t params = routine->Params.size();
    const int required = routine->RequiredCount();
    // Host routines insist on the count in JScript too; only script routines can be loose.
    if (args.size() < size_t(required) || args.size() > params)
        Error("Wrong number of arguments for '" + routine->Name +
                  "': " + CountText(args.size(), required, params),
              pos);
    for (size_t i = args.size(); i < params; ++i)
        args.push_back(Literal(routine->Params[i].Default, pos));
    const int depth = DepthOf(args) + 1;
    // The node takes over the shared pointer, so the host routine lives as long as the call that
    // uses it.
    auto call = std::make_unique<THostCall>(pos, std::move(routine), std::move(args));
    call->Depth = depth;
    return call;
}

TExprPtr TParser::CallBuiltin(const std::string& name, std::vector<TExprPtr> args, TPos pos) const {
    // The result is used untested: callers must have found the name with FindBuiltin before.
    const TBuiltin* b = FindBuiltin(name);
    if (int(args.size()) < b->MinArgs || int(args.size()) > b->MaxArgs)
        Error("Wrong number of arguments for '" + name +
                  "': " + CountText(args.size(), b->MinArgs, b->MaxArgs),
              pos);
    // Nothing is filled in for omitted arguments, so only those given are checked against the
    // mask. A RefMask of 1 demands a variable as the first argument.
    for (size_t i = 0; i < args.size(); ++i)
        if ((b->RefMask >> i & 1) && !args[i]->AsLValue())
            Error("Argument " + std::to_string(i + 1) + " of '" + name + "' must be a variable",
                  args[i]->Pos);
    const int depth = DepthOf(args) + 1;
    auto call = std::make_unique<TBuiltinCall>(pos, b, std::move(args), dialect);
    call->Depth = depth;
    return call;
}

// Expects the parameters to be complete. They take the first slots in their order and the result
// follows: with two parameters the result sits in slot 2. The slots are cleared first to make that
// numbering hold.
void TParser::BeginBody(TFunction& routine, TPos pos, const char* resultName) {
    BeginRoutine(routine);
    routine.Slots.clear();
    for (const auto& param : routine.Params)
        DeclareLocal(param.Name, param.Type, pos);
    if (routine.IsFunction)
        routine.ResultSlot = DeclareLocal(resultName, routine.ResultType, pos);
}

void TParser::EndBody(TFunction& routine, TStmtPtr body) {
    routine.Body = std::move(body);
    // From now on DeclareFunction rejects the name as redeclared, and Run accepts the routine as
    // complete.
    routine.Defined = true;
    EndRoutine();
}

// --- expressions shared by the front ends ---

TExprPtr TParser::PrefixOperator(std::initializer_list<std::pair<const char*, TUnaryOp>> ops,
                                 const std::function<TExprPtr()>& operand) {
    // Read before the operator is consumed, so that errors point at the operator and not at its
    // operand.
    const TPos pos = Where();
    for (const auto& [text, op] : ops) {
        // A lower-case first letter marks a word such as "not", which is matched as a keyword;
        // anything else is matched as an operator. Entries must be written accordingly.
        const bool word = text[0] >= 'a' && text[0] <= 'z';
        if (word ? AcceptKw(text) : AcceptOp(text))
            return MakeUnary(op, operand(), pos);
    }
    // Nothing was consumed; the caller goes on with an expression without prefix.
    return nullptr;
}

// The opening bracket has been consumed by the caller. An immediate closing one gives an empty
// list; after a comma another argument must follow.
std::vector<TExprPtr> TParser::Arguments(const char* close) {
    std::vector<TExprPtr> args;
    if (!IsOp(close)) {
        do
            args.push_back(ArgumentExpression());
        while (AcceptOp(","));
    }
    ExpectOp(close);
    return args;
}

TExprPtr TParser::LiteralAtCursor() {
    // Remains valid after Next, which moves only the cursor. A character literal yields its code
    // as an integer; null means that the token is no literal and is still unread.
    const TToken& t = Tok();
    switch (t.Kind) {
    case TTok::Int:
    case TTok::Char:
        Next();
        return Literal(QVScriptValue(t.Int), t.Pos);
    case TTok::Float:
        Next();
        return Literal(QVScriptValue(t.Float), t.Pos);
    case TTok::Text:
        Next();
        return Literal(QVScriptValue(t.Text), t.Pos);
    default:
        return nullptr;
    }
}

TExprPtr TParser::ArrayLiteral(std::vector<TExprPtr> items, TPos pos, bool sized) const {
    // The items move into the node, so the depth is set by hand and Checked is left with testing
    // the limit.
    const int depth = DepthOf(items) + 1;
    auto maker = std::make_unique<TArrayMaker>(pos, std::move(items), sized);
    maker->Depth = depth;
    return Checked(std::move(maker), {});
}

TExprPtr TParser::MemberAfterDot(TExprPtr object, bool bare) {
    const TPos pos = Where();
    const std::string member = ExpectName("a member name");
    std::vector<TExprPtr> args;
    if (AcceptOp("(")) {
        args = Arguments(")");
    } else if (MemberTakesArguments(member) && AcceptOp("[")) {
        args = Arguments("]");
    } else if (bare && MemberTakesArguments(member) && BareArgumentsFollow()) {
        do
            args.push_back(ArgumentExpression());
        while (AcceptOp(","));
    }
    return MakeMember(std::move(object), member, std::move(args), pos);
}

// Parses one level of precedence; operand reads the next tighter one. Each new node takes the
// previous result as its left side, so operators group to the left: 10 - 4 - 3 is (10 - 4) - 3 =
// 3. A long chain needs no recursion here, yet deepens the tree by one per operator, which Checked
// bounds.
TExprPtr TParser::ParseLevel(std::initializer_list<TLevelOp> ops, const std::function<TExprPtr()>& operand) {
    TExprPtr left = operand();
    for (;;) {
        const TLevelOp* found = nullptr;
        for (const TLevelOp& op : ops) {
            if (op.Word ? IsKw(op.Text) : IsOp(op.Text)) {
                found = &op;
                break;
            }
        }
        if (!found)
            return left;
        const TPos pos = Next().Pos;
        TExprPtr right = operand();
        if (found->Kind == TLevelKind::Binary)
            left = MakeBinary(found->Op, std::move(left), std::move(right), pos);
        else
            left = MakeLogical(found->Kind == TLevelKind::And,
                               dialect == TDialect::Pascal || dialect == TDialect::Basic, std::move(left),
                               std::move(right), pos);
    }
}

// --- nodes ---

TStmtPtr TParser::Jump(TFlow flow, TPos pos) const {
    // Break may also leave a switch, while Continue needs a loop around it, with or without a
    // switch between.
    if (flow == TFlow::Continue && loops == 0)
        Error("Continue outside a loop", pos);
    if (flow == TFlow::Break && loops == 0 && switches == 0)
        Error("Break outside a loop", pos);
    return std::make_unique<TJump>(pos, flow);
}

TStmtPtr TParser::MakeBlock(std::vector<TStmtPtr> items, TPos pos) const {
    auto block = std::make_unique<TBlock>(pos);
    // Null stands for a statement that produces nothing and is dropped, so the items of a block
    // can be used untested.
    for (auto& item : items)
        if (item)
            block->Items.push_back(std::move(item));
    return block;
}

// An empty list has depth 0, so a call without arguments gets depth 1.
int TParser::DepthOf(const std::vector<TExprPtr>& exprs) const {
    int depth = 0;
    for (const auto& e : exprs)
        depth = std::max(depth, e->Depth);
    return depth;
}

// Sets a node one deeper than its deepest child and refuses it beyond the limit, so that later
// recursive walks over the tree stay bounded. A depth set beforehand is kept if larger; null
// children are skipped.
TExprPtr TParser::Checked(TExprPtr expr, std::initializer_list<const TExpr*> children) const {
    int depth = 0;
    for (const TExpr* child : children)
        if (child)
            depth = std::max(depth, child->Depth);
    expr->Depth = std::max(expr->Depth, depth + 1);
    if (expr->Depth > prog.Limits.MaxExprDepth)
        Error("Expression too deeply nested", expr->Pos);
    return expr;
}

TExprPtr TParser::MakeBinary(TOp op, TExprPtr a, TExprPtr b, TPos pos) const {
    // The raw pointers are taken first, because a and b are null once moved. The nodes stay where
    // they are, so Checked can still read their depths.
    const TExpr *x = a.get(), *y = b.get();
    return Checked(std::make_unique<TBinary>(pos, op, std::move(a), std::move(b), dialect), {x, y});
}

TExprPtr TParser::MakeUnary(TUnaryOp op, TExprPtr a, TPos pos) const {
    const TExpr* x = a.get();
    return Checked(std::make_unique<TUnary>(pos, op, std::move(a), dialect), {x});
}

TExprPtr TParser::MakeLogical(bool isAnd, bool bitwise, TExprPtr a, TExprPtr b, TPos pos) const {
    const TExpr *x = a.get(), *y = b.get();
    return Checked(std::make_unique<TLogical>(pos, isAnd, bitwise, std::move(a), std::move(b), dialect),
                   {x, y});
}

TExprPtr TParser::MakeIndex(TExprPtr base, TExprPtr key, TPos pos) const {
    const TExpr *x = base.get(), *y = key.get();
    return Checked(std::make_unique<TIndex>(pos, std::move(base), std::move(key), dialect), {x, y});
}

TExprPtr TParser::MakeMember(TExprPtr object, const std::string& name, std::vector<TExprPtr> args,
                             TPos pos) const {
    TMemberId id;
    // Members are found at compile time by name and dialect, so a misspelt one fails even in code
    // that would not run. The argument count must match exactly.
    if (!FindMember(Upper(name), dialect, id))
        Error("Unknown member '" + name + "'", pos);
    if (int(args.size()) != MemberArgCount(id))
        Error("Wrong number of arguments for '" + name +
                  "': " + CountText(args.size(), MemberArgCount(id), size_t(MemberArgCount(id))),
              pos);
    // Object and arguments both count, and both must be measured before they are moved.
    const int depth = std::max(object->Depth, DepthOf(args)) + 1;
    auto member = std::make_unique<TMember>(pos, std::move(object), id, std::move(args));
    member->Depth = depth;
    return Checked(std::move(member), {});
}

bool TParser::MemberTakesArguments(const std::string& name) const {
    TMemberId id;
    // The id is filled in only on success, so the order of the two tests matters. An unknown
    // member answers false here and is reported later by MakeMember.
    return FindMember(Upper(name), dialect, id) && MemberArgCount(id) > 0;
}

} // namespace se
