/*
 * Takes a script from text to results: the host stores text, dialect and registrations, Compile
 * lexes and parses them into a new program, and Execute and Call run that program's functions
 * through one shared runner. The globals are built by Compile and live beside the program, so what
 * one run leaves in them the next one sees. Script and run errors come back as values: results for
 * runs, stored errors for compiling and registering. Changing the script, dialect or registrations
 * leaves a compiled program in place until the next Compile.
 */
#include "QVScriptEngine.h"

#include <atomic>

#include "QVText.h"
#include "SeFrontEnds.h"
#include "SeRoutineSyntax.h"

using namespace se;

namespace {

// 8,388,608 bytes, measured on the stored text after its conversion, not on the bytes the host
// passed in.
constexpr size_t maxScriptBytes = 8 << 20;

struct TDialectName {
    const char* Name;
    TDialect Dialect;
};
// Read in both directions: SetDialect ignores case, while Dialect returns the spelling used here,
// so "jscript" comes back as "JScript".
const TDialectName dialectNames[] = {{"PascalScript", TDialect::Pascal},
                                     {"C++Script", TDialect::Cpp},
                                     {"BasicScript", TDialect::Basic},
                                     {"JScript", TDialect::JScript}};

QVScriptError ErrorOf(const std::string& message, TPos pos) {
    QVScriptError error;
    error.Message = message;
    error.Line = pos.Line;
    error.Column = pos.Column;
    return error;
}

QVScriptResult Failed(const std::string& message, TPos pos = {}) {
    QVScriptResult result;
    result.Ok = false;
    result.Error = ErrorOf(message, pos);
    return result;
}

} // namespace

struct QVScriptEngine::TImpl {
    std::string script;
    TDialect dialect = TDialect::Pascal;
    TRegistry registry;
    std::string registrationError;
    std::atomic<int64_t> stepLimit{DefaultStepLimit};
    std::unique_ptr<TProgram> program;
    // One slot for each entry of the program's GlobalTypes, in the same order. A run holds a raw
    // pointer to this storage, so it must not be resized or cleared meanwhile.
    std::vector<QVScriptValue> globals;
    QVScriptError compileError;

    QVScriptResult Run(const TFunction& fn, std::span<const QVScriptValue> args) {
        const size_t params = fn.Params.size();
        const int required = fn.RequiredCount();
        // With three parameters of which two are required, two or three arguments pass; one gives
        // "1 given, 2 to 3 expected". Functions with LooseArguments skip the check.
        if (!fn.LooseArguments && (args.size() < size_t(required) || args.size() > params))
            return Failed("Wrong number of arguments for '" + fn.Name + "': " + std::to_string(args.size()) +
                          " given, " + std::to_string(required) +
                          (size_t(required) == params ? "" : " to " + std::to_string(params)) + " expected");
        TCallCtx ctx;
        ctx.Program = program.get();
        ctx.Globals = globals.data();
        // The budget is copied, so a later SetStepLimit affects only runs that start after it.
        ctx.Steps = stepLimit.load(std::memory_order_relaxed);
        ctx.StackLimit = StackLimitHere(program->Limits.StackReserve);
        QVScriptResult result;
        try {
            // Sized for the longer of the two lists: a loose function with two parameters called
            // with five arguments gets all five. Past the end of args the index is always below
            // params, so reading the default stays in range.
            TValues values(std::max(params, args.size()));
            for (size_t i = 0; i < values.Size(); ++i)
                values[i] = i < args.size() ? args[i] : fn.Params[i].Default;
            result.Value = Invoke(ctx, fn, values.Data(), fn.Pos);
        } catch (const TScriptError& e) {
            return Failed(e.Message, e.Pos);
        } catch (const std::bad_alloc&) {
            // Must stand before the std::exception handler, which would catch bad_alloc too.
            return Failed("Out of memory");
        } catch (const std::exception& e) {
            return Failed(e.what());
        }
        return result;
    }
};

QVScriptEngine::QVScriptEngine() : impl(std::make_unique<TImpl>()) {}
QVScriptEngine::~QVScriptEngine() = default;

void QVScriptEngine::SetScript(std::string_view text) {
    // The mark is removed before the conversion so that it cannot become part of the script's
    // first token.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    impl->script = TextFromLegacy(text);
}

const std::string& QVScriptEngine::Script() const {
    return impl->script;
}

bool QVScriptEngine::SetDialect(std::string_view name) {
    for (const auto& d : dialectNames) {
        if (SameTextNoCase(name, d.Name)) {
            impl->dialect = d.Dialect;
            return true;
        }
    }
    return false;
}

std::string QVScriptEngine::Dialect() const {
    for (const auto& d : dialectNames)
        if (d.Dialect == impl->dialect)
            return d.Name;
    return {};
}

bool QVScriptEngine::RegisterEnum(std::string_view typeName, std::string_view members) {
    std::string error;
    const std::vector<std::string> names = ParseEnumMembers(members, error);
    if (names.empty()) {
        // A later successful registration does not clear this message, so it is meaningful only
        // right after a false return.
        impl->registrationError = std::string(typeName) + ": " + error;
        return false;
    }
    impl->registry.EnumTypes.insert(Upper(typeName));
    // Members of all enumerations share one table keyed by upper-case name: "a, b" stores A = 0
    // and B = 1, and a later enumeration with a member "b" replaces B's number.
    for (size_t i = 0; i < names.size(); ++i)
        impl->registry.EnumMembers[Upper(names[i])] = int64_t(i);
    return true;
}

bool QVScriptEngine::RegisterRoutine(std::string_view syntax, QVScriptHandler handler) {
    std::string error;
    std::shared_ptr<THostRoutine> routine = ParseRoutineSyntax(syntax, impl->registry, error);
    // An empty handler is refused here, because calling an empty std::function would throw only
    // once a script reached the routine.
    if (!routine || !handler) {
        impl->registrationError = std::string(syntax) + ": " + (routine ? "no handler" : error);
        return false;
    }
    routine->Handler = std::make_shared<const THostHandler>(std::move(handler));
    // std::move is only a cast, so the name is still read before the assignment empties the
    // pointer. A routine registered again under the same name replaces the earlier one.
    impl->registry.Routines[routine->Name] = std::move(routine);
    return true;
}

void QVScriptEngine::RegisterObject(std::string_view name, std::shared_ptr<QVScriptStringList> list) {
    impl->registry.Objects[Upper(name)] = QVScriptValue(std::move(list));
}

const std::string& QVScriptEngine::RegistrationError() const {
    return impl->registrationError;
}

void QVScriptEngine::SetStepLimit(int64_t steps) {
    // Zero and negative limits become 1, so there is no value that means unlimited.
    impl->stepLimit.store(std::max<int64_t>(steps, 1), std::memory_order_relaxed);
}

int64_t QVScriptEngine::StepLimit() const {
    return impl->stepLimit.load(std::memory_order_relaxed);
}

bool QVScriptEngine::Compile() {
    // The old program goes first, so after a failed compile the engine counts as not compiled and
    // Execute and Call return an error.
    impl->program.reset();
    impl->globals.clear();
    impl->compileError = {};
    auto program = std::make_unique<TProgram>();
    try {
        if (impl->script.size() > maxScriptBytes)
            throw TCompileError("Script too large (more than " + std::to_string(maxScriptBytes) + " bytes)",
                                {1, 1});
        std::vector<TToken> tokens = Lex(impl->script, impl->dialect);
        // The parsers fill the local program; C++Script and JScript share one parser, which is
        // told the dialect.
        std::unique_ptr<TParser> parser;
        if (impl->dialect == TDialect::Pascal)
            parser = MakePascalParser(std::move(tokens), impl->registry, *program);
        else if (impl->dialect == TDialect::Basic)
            parser = MakeBasicParser(std::move(tokens), impl->registry, *program);
        else
            parser = MakeCFamilyParser(std::move(tokens), impl->dialect, impl->registry, *program);
        parser->Run();
        std::vector<QVScriptValue> globals;
        globals.reserve(program->GlobalTypes.size());
        for (const auto& type : program->GlobalTypes)
            globals.push_back(type.Default());
        impl->globals = std::move(globals);
    } catch (const TCompileError& e) {
        impl->compileError = ErrorOf(e.Message, e.Pos);
        return false;
    } catch (const std::bad_alloc&) {
        impl->compileError = ErrorOf("Out of memory", {});
        return false;
    }
    // Published only after parsing and the globals have succeeded, so a half-built program is
    // never run.
    impl->program = std::move(program);
    return true;
}

bool QVScriptEngine::IsCompiled() const {
    return impl->program != nullptr;
}

const QVScriptError& QVScriptEngine::CompileError() const {
    return impl->compileError;
}

QVScriptResult QVScriptEngine::Execute() {
    if (!impl->program)
        return Failed("The script is not compiled");
    // The globals are not reset here: a second Execute starts from the values the earlier runs
    // left.
    return impl->Run(*impl->program->Main, {});
}

QVScriptResult QVScriptEngine::Call(std::string_view name, std::span<const QVScriptValue> args) {
    if (!impl->program)
        return Failed("The script is not compiled");
    auto it = impl->program->ByName.find(Upper(name));
    if (it == impl->program->ByName.end())
        return Failed("The script has no function '" + std::string(name) + "'");
    return impl->Run(*it->second, args);
}

QVScriptResult QVScriptEngine::Call(std::string_view name, std::initializer_list<QVScriptValue> args) {
    // The list's array lives until the caller's full expression ends, so the span stays valid for
    // the whole call.
    return Call(name, std::span<const QVScriptValue>(args.begin(), args.size()));
}

bool QVScriptEngine::HasFunction(std::string_view name) const {
    return impl->program && impl->program->ByName.count(Upper(name)) > 0;
}
