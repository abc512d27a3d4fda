/*
 * Gives each input a fresh engine, so nothing carries over between runs, and turns a badly
 * described error into an abort that the fuzzer reports as a crash. Registrations, step limit and
 * dialect are in place before the text is compiled. A rejected text ends the run once its error
 * has been checked; an accepted one runs its main body first, then the entry points on the same
 * engine.
 */
#include "ScriptFuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../scriptengine/DeviceApi.h"
#include "QVScriptEngine.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Answers for every registered routine without a device. Results depend only on the name and
// argument count, so an input replays identically: three arguments to an unlisted routine give 3.
QVScriptValue Answer(const std::string& name, const std::vector<QVScriptValue>& args) {
    if (name == "SETCOMMWRITE" || name == "SETPROPWRITE")
        return QVScriptValue(true);
    if (name == "GETPROPERTYVALUE")
        return QVScriptValue("1");
    return QVScriptValue(int64_t(args.size()));
}

void CheckResult(const QVScriptResult& r) {
    if (!r.Ok)
        Require(!r.Error.Message.empty() && r.Error.Line >= 0 && r.Error.Column >= 0,
                "run-time error described");
}

} // namespace

int FuzzScript(const char* dialect, const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    QVScriptEngine engine;
    for (const auto& e : deviceEnums)
        Require(engine.RegisterEnum(e.Name, e.Members), "enumeration registers");
    for (const char* syntax : deviceRoutines)
        Require(engine.RegisterRoutine(syntax, Answer), "routine registers");
    engine.RegisterObject("DevInfo", std::make_shared<QVScriptStringList>());
    engine.RegisterObject("IOPLCDevice", std::make_shared<QVScriptStringList>());
    // Ends endless loops, which would otherwise stall the fuzzer.
    engine.SetStepLimit(20000);
    engine.SetDialect(dialect);
    engine.SetScript(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!engine.Compile()) {
        Require(!engine.ErrorMessage().empty(), "compile error has a message");
        Require(engine.CompileError().Line >= 1 && engine.CompileError().Column >= 1,
                "compile error has a place");
        return 0;
    }
    CheckResult(engine.Execute());
    CheckResult(engine.Call("Run"));
    CheckResult(engine.Call("OnRxData", {QVScriptValue(1), QVScriptValue(0x41)}));
    CheckResult(engine.Call("CommDAQIORead",
                            {QVScriptValue(1), QVScriptValue(0), QVScriptValue(1), QVScriptValue("u")}));
    return 0;
}
