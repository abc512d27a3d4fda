// The script engine of the scripted serial devices: one interpreter core with four front ends,
// "PascalScript", "C++Script", "BasicScript" and "JScript". One engine instance per device.
//
// Use: SetScript, SetDialect, register enumerations, routines and objects, Compile, Execute (the
// main body, once), then Call functions by name. See scriptengine/README.md for the language.
//
// Threads: the compiled program does not change after Compile, and each Execute or Call keeps
// its stack, its step budget and its error to itself; only the script's global variables are
// shared between calls. A call may run on another thread while an earlier call waits inside a
// host routine. The host keeps two calls from running script code at the same time with its own
// lock (released while a routine waits); SetScript, SetDialect, the registrations and Compile
// must not run while a call does.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QVScriptStringList.h"
#include "QVScriptValue.h"

// An error of compile or of a call: the message and its 1-based position in the script
// (line 0 when the error has no place in the script, as for a missing function).
struct QVScriptError {
    std::string Message;
    int Line = 0;
    int Column = 0;
    std::string Position() const { return std::to_string(Line) + ":" + std::to_string(Column); }
};

// What Execute and Call give back: Ok with the function's value (empty for a procedure and for
// a function that set none), or the error.
struct QVScriptResult {
    bool Ok = true;
    QVScriptValue Value;
    QVScriptError Error;
    explicit operator bool() const { return Ok; }
};

// The handler of registered routines: the routine's name in upper case and the arguments,
// converted to the declared types and completed with the defaults. It returns the value of a
// function (an empty value: none). An exception it throws becomes a script error at the call,
// which the script can catch.
using QVScriptHandler =
    std::function<QVScriptValue(const std::string& name, const std::vector<QVScriptValue>& args)>;

class QVScriptEngine {
public:
    // About a second of a tight loop on this class of machine.
    static constexpr int64_t DefaultStepLimit = 50'000'000;

    QVScriptEngine();
    ~QVScriptEngine();
    QVScriptEngine(const QVScriptEngine&) = delete;
    QVScriptEngine& operator=(const QVScriptEngine&) = delete;

    // The script's bytes: UTF-8 is taken as it is, other text is decoded from the legacy code page
    // (the common library's text rule); a UTF-8 byte-order mark is dropped.
    void SetScript(std::string_view text);
    const std::string& Script() const;

    // "PascalScript" (the default), "C++Script", "BasicScript" or "JScript", without regard to
    // case; false for any other name, which keeps the dialect.
    bool SetDialect(std::string_view name);
    std::string Dialect() const;

    // Registration, before Compile (it takes effect at the next Compile).
    // An enumeration: its members, "a, b, c", become constants 0, 1, 2 … in every dialect, and its
    // name a type of routine parameters and script variables (an Integer).
    bool RegisterEnum(std::string_view typeName, std::string_view members);
    // A routine given by its Pascal declaration, whatever the script's dialect, such as
    // "function  SetCommWrite(aTxUnit : Integer; txBuffer: array; aTxMode : TCommWriteMode = cwAddTx) :
    // boolean". Enumerations used in the text must be registered first. False when the text does not read.
    bool RegisterRoutine(std::string_view syntax, QVScriptHandler handler);
    // A host string list the script reaches under name (DevInfo, IOPLCDevice).
    void RegisterObject(std::string_view name, std::shared_ptr<QVScriptStringList> list);
    // Why the last registration failed.
    const std::string& RegistrationError() const;

    // The steps one Execute or Call may take (each statement, loop turn and routine call is
    // one; long texts and arrays count more). An exhausted budget ends the call with an error.
    void SetStepLimit(int64_t steps);
    int64_t StepLimit() const;

    // Compiles the script in its dialect with the registrations. False with CompileError set.
    bool Compile();
    bool IsCompiled() const;
    const QVScriptError& CompileError() const;
    const std::string& ErrorMessage() const { return CompileError().Message; }
    std::string ErrorPosition() const { return CompileError().Position(); }

    // Runs the main body. The globals keep the values it leaves.
    QVScriptResult Execute();
    // Calls a script function or procedure by name (without regard to case). Missing arguments
    // take the parameters' defaults; JScript functions take any number of arguments.
    QVScriptResult Call(std::string_view name, std::span<const QVScriptValue> args = {});
    QVScriptResult Call(std::string_view name, std::initializer_list<QVScriptValue> args);
    bool HasFunction(std::string_view name) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl;
};
