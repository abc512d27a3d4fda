// Helpers of the script engine's tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "QVScriptEngine.h"

inline const char* const allDialects[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};

// Sets the script and the dialect and compiles; on failure the compile error with its position.
inline ::testing::AssertionResult CompileIn(QVScriptEngine& engine, const char* dialect,
                                            const std::string& source) {
    engine.SetScript(source);
    if (!engine.SetDialect(dialect))
        return ::testing::AssertionFailure() << "unknown dialect " << dialect;
    if (!engine.Compile())
        return ::testing::AssertionFailure() << engine.ErrorMessage() << " at " << engine.ErrorPosition();
    return ::testing::AssertionSuccess();
}

// Compiles and runs the main body.
inline ::testing::AssertionResult Start(QVScriptEngine& engine, const char* dialect,
                                        const std::string& source) {
    auto compiled = CompileIn(engine, dialect, source);
    if (!compiled)
        return compiled;
    const QVScriptResult main = engine.Execute();
    if (!main.Ok)
        return ::testing::AssertionFailure() << main.Error.Message << " at " << main.Error.Position();
    return ::testing::AssertionSuccess();
}
