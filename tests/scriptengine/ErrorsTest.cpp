// Compile errors and run-time errors with their messages and positions, in the four dialects.
#include <gtest/gtest.h>

#include "ScriptFixture.h"

namespace {

// Line and column (1-based) of the first occurrence of mark in source, or of its '|' within it.
std::pair<int, int> PlaceOf(const std::string& source, const std::string& mark) {
    std::string text = mark;
    const size_t bar = text.find('|');
    if (bar != std::string::npos)
        text.erase(bar, 1);
    const size_t found = source.find(text);
    EXPECT_NE(found, std::string::npos) << "mark " << mark;
    const size_t at = found + (bar == std::string::npos ? 0 : bar);
    int line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        // The line break still belongs to the line it ends, so the character after it is column 1
        // of the next line. Columns count bytes, with a tab or blank counting as one.
        if (source[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The search for Mark is case-sensitive and takes the first match, so a mark must be long enough
// to skip earlier look-alikes, as "F(1, 2)" skips the declaration "F(a".
struct TCase {
    const char* Source;
    const char* Mark; // where the error must be reported
};

struct TErrorRow {
    const char* Name;
    const char* Message; // part of the message
    // The position in this array is the dialect, in the same order as allDialects, since the tests
    // use one index for both.
    TCase Cases[4];      // PascalScript, C++Script, BasicScript, JScript
};

// A row provokes the same error in four syntaxes, so some JScript cases take another route. Its
// argument count case calls the built-in IntToStr, because JScript ignores surplus arguments to
// script functions, and its constant case assigns to the literal 5. Unterminated text is reported
// at the opening quote, not where the line ends.
const TErrorRow compileErrors[] = {
    {"syntax error",
     "Expected an expression",
     {{"var a: Integer;\nbegin\n  a := (1 + ;\nend.", ";\nend"},
      {"int a;\na = (1 + ;\n", "+ |;"},
      {"Dim a As Integer\na = (1 + )\n", ")\n"},
      {"var a;\na = (1 + ;\n", "+ |;"}}},
    {"unknown identifier",
     "Unknown identifier 'Foo'",
     {{"begin\n  Foo(1);\nend.", "Foo"},
      {"int x = 1;\nx = Foo(1);\n", "Foo"},
      {"Dim x\nx = Foo(1)\n", "Foo"},
      {"var x = 1;\nx = Foo(1);\n", "Foo"}}},
    {"routine called with the wrong number of arguments",
     "Wrong number of arguments",
     {{"function F(a: Integer): Integer; begin Result := a; end;\nbegin\n  F(1, 2);\nend.", "F(1, 2)"},
      {"int F(int a) { return a; }\nint x = F(1, 2);\n", "F(1, 2)"},
      {"Function F(a)\n  F = a\nEnd Function\nDim x = F(1, 2)\n", "F(1, 2)"},
      {"var x = IntToStr(1, 2);\n", "IntToStr"}}},
    {"the dialog and class libraries are not built",
     "Unknown",
     {{"begin\n  ShowMessage('hi');\nend.", "ShowMessage"},
      {"ShowMessage(\"hi\");\n", "ShowMessage"},
      {"MsgBox \"hi\"\n", "MsgBox"},
      {"var f = new ActiveXObject(\"x\");\n", "ActiveXObject"}}},
    {"unterminated text",
     "Unterminated text",
     {{"var s: string;\nbegin\n  s := 'abc;\nend.", "'abc"},
      {"string s = \"abc;\n", "\"abc"},
      {"Dim s = \"abc\n", "\"abc"},
      {"var s = 'abc;\n", "'abc"}}},
    {"assignment to a constant",
     "Cannot assign",
     {{"const K = 1;\nbegin\n  K := 2;\nend.", "K :="},
      {"void F() { const int K = 1; K = 2; }\n", "K = 2"},
      {"Sub F()\n  Const K = 1\n  K = 2\nEnd Sub\n", "K = 2"},
      {"function F() { var k = 1; 5 = k; }\n", "5 = k"}}},
};

// The parameter is a row index rather than the row itself, and SCOPED_TRACE adds the row's name
// and dialect to a failure.
class CompileErrors : public ::testing::TestWithParam<size_t> {};

TEST_P(CompileErrors, FailWithMessageAndPosition) {
    const TErrorRow& row = compileErrors[GetParam()];
    for (size_t d = 0; d < 4; ++d) {
        SCOPED_TRACE(std::string(row.Name) + " in " + allDialects[d]);
        const TCase& c = row.Cases[d];
        // A new engine for each dialect keeps an error message or position from one case from
        // satisfying the next.
        QVScriptEngine engine;
        EXPECT_FALSE(CompileIn(engine, allDialects[d], c.Source));
        EXPECT_FALSE(engine.IsCompiled());
        EXPECT_NE(engine.ErrorMessage().find(row.Message), std::string::npos) << engine.ErrorMessage();
        const auto [line, column] = PlaceOf(c.Source, c.Mark);
        EXPECT_EQ(engine.ErrorPosition(), std::to_string(line) + ":" + std::to_string(column))
            << engine.ErrorMessage();
        // Executing after a failed compile must come back as a failed result and not run anything
        // left over.
        EXPECT_FALSE(engine.Execute().Ok);
    }
}

// The range follows the table's size, so a row added to compileErrors is tested without a change
// here.
INSTANTIATE_TEST_SUITE_P(Rows, CompileErrors, ::testing::Range(size_t(0), std::size(compileErrors)));

// Each script defines Fail(), which raises the error uncaught, and Catch(), which calls Fail and
// returns the handled error's message (where the error can be caught).
struct TRunRow {
    const char* Name;
    const char* Message;
    // When false, the script's own handler must not stop the error: the call to Guarded fails too
    // and the host gets the message. This keeps a script from swallowing the end of its step
    // budget and running on.
    bool Catchable;
    TCase Cases[4];
};

// Marks show where an error is placed: division at its operator, a bad index at the bracket, but
// in BasicScript at the array's name, a(5). The array declarations differ in form yet all end at
// index 3, so 5 is outside. The JScript case reads a[5] instead of writing it, because a write
// past the end is treated as growth there, as Wide in the Bounds tests shows.
const TRunRow runErrors[] = {
    {"division by zero",
     "Division by zero",
     true,
     {{"function Fail: Integer;\nvar z: Integer;\nbegin\n  z := 0; Result := 10 div z;\nend;\n"
       "function Guarded: string;\nbegin\n  try Fail; except Result := ExceptionMessage; end;\nend;\nbegin "
       "end.",
       "div z"},
      {"int Fail() {\n  int z = 0;\n  return 10 / z;\n}\nstring Guarded() {\n  try { Fail(); } catch { "
       "return ExceptionMessage(); }\n}\n",
       "/ z"},
      {"Function Fail() As Integer\n  Dim z As Integer = 0\n  Fail = 10 \\ z\nEnd Function\n"
       "Function Guarded() As String\n  Try\n    Fail()\n  Catch\n    Guarded = ExceptionMessage\n  End "
       "Try\nEnd Function\n",
       "\\ z"},
      {"function Fail() {\n  var z = 0;\n  return 10 / z;\n}\nfunction Guarded() {\n  try { Fail(); } catch "
       "(e) { return e; }\n}\n",
       "/ z"}}},
    {"index out of bounds",
     "Index out of bounds: 5",
     true,
     {{"function Fail: Integer;\nvar a: array[0..3] of Byte;\nbegin\n  a[5] := 1;\nend;\n"
       "function Guarded: string;\nbegin\n  try Fail; except Result := ExceptionMessage; end;\nend;\nbegin "
       "end.",
       "[5]"},
      {"int Fail() {\n  byte a[4];\n  a[5] = 1;\n}\nstring Guarded() {\n  try { Fail(); } catch { return "
       "ExceptionMessage(); }\n}\n",
       "[5]"},
      {"Function Fail() As Integer\n  Dim a(3) As Byte\n  a(5) = 1\nEnd Function\n"
       "Function Guarded() As String\n  Try\n    Fail()\n  Catch\n    Guarded = ExceptionMessage\n  End "
       "Try\nEnd Function\n",
       "a(5)"},
      {"function Fail() {\n  var a = new Array(4);\n  return a[5];\n}\nfunction Guarded() {\n  try { Fail(); "
       "} catch (e) { return e; }\n}\n",
       "[5]"}}},
    {"StrToInt of a non-number",
     "'12x' is not a valid integer value",
     true,
     {{"function Fail: Integer;\nbegin\n  Result := StrToInt('12x');\nend;\n"
       "function Guarded: string;\nbegin\n  try Fail; except Result := ExceptionMessage; end;\nend;\nbegin "
       "end.",
       "StrToInt"},
      {"int Fail() {\n  return StrToInt(\"12x\");\n}\nstring Guarded() {\n  try { Fail(); } catch { return "
       "ExceptionMessage(); }\n}\n",
       "StrToInt"},
      {"Function Fail() As Integer\n  Fail = StrToInt(\"12x\")\nEnd Function\n"
       "Function Guarded() As String\n  Try\n    Fail()\n  Catch\n    Guarded = ExceptionMessage\n  End "
       "Try\nEnd Function\n",
       "StrToInt"},
      {"function Fail() {\n  return StrToInt(\"12x\");\n}\nfunction Guarded() {\n  try { Fail(); } catch (e) "
       "{ return e; }\n}\n",
       "StrToInt"}}},
    {"too deep recursion",
     "Too deep recursion",
     true,
     {{"function Fail: Integer;\nbegin\n  Result := Fail + 1;\nend;\n"
       "function Guarded: string;\nbegin\n  try Fail; except Result := ExceptionMessage; end;\nend;\nbegin "
       "end.",
       "Fail + 1"},
      {"int Fail() {\n  return Fail() + 1;\n}\nstring Guarded() {\n  try { Fail(); } catch { return "
       "ExceptionMessage(); }\n}\n",
       "Fail() + 1"},
      {"Function Fail() As Integer\n  Fail = Fail() + 1\nEnd Function\n"
       "Function Guarded() As String\n  Try\n    Fail()\n  Catch\n    Guarded = ExceptionMessage\n  End "
       "Try\nEnd Function\n",
       "Fail() + 1"},
      {"function Fail() {\n  return Fail() + 1;\n}\nfunction Guarded() {\n  try { Fail(); } catch (e) { "
       "return e; }\n}\n",
       "Fail() + 1"}}},
    {"exhausted step budget",
     "step budget",
     false,
     {{"function Fail: Integer;\nbegin\n  while True do ;\nend;\n"
       "function Guarded: string;\nbegin\n  try Fail; except Result := ExceptionMessage; end;\nend;\nbegin "
       "end.",
       "while"},
      {"int Fail() {\n  for (;;) {}\n}\nstring Guarded() {\n  try { Fail(); } catch { return "
       "ExceptionMessage(); }\n}\n",
       "for"},
      {"Function Fail() As Integer\n  Do\n  Loop\nEnd Function\n"
       "Function Guarded() As String\n  Try\n    Fail()\n  Catch\n    Guarded = ExceptionMessage\n  End "
       "Try\nEnd Function\n",
       "Do"},
      {"function Fail() {\n  while (true) {}\n}\nfunction Guarded() {\n  try { Fail(); } catch (e) { return "
       "e; }\n}\n",
       "while"}}},
    {"error raised by the script",
     "boom",
     true,
     {{"function Fail: Integer;\nbegin\n  raise Exception.Create('boom');\nend;\n"
       "function Guarded: string;\nbegin\n  try Fail; except Result := ExceptionMessage; end;\nend;\nbegin "
       "end.",
       "raise"},
      {"int Fail() {\n  throw \"boom\";\n}\nstring Guarded() {\n  try { Fail(); } catch (e) { return e; "
       "}\n}\n",
       "throw"},
      {"Function Fail() As Integer\n  Throw \"boom\"\nEnd Function\n"
       "Function Guarded() As String\n  Try\n    Fail()\n  Catch e\n    Guarded = e\n  End Try\nEnd "
       "Function\n",
       "Throw"},
      {"function Fail() {\n  throw new Error(\"boom\");\n}\nfunction Guarded() {\n  try { Fail(); } catch "
       "(e) { return e; }\n}\n",
       "throw"}}},
};

class RunErrors : public ::testing::TestWithParam<size_t> {};

TEST_P(RunErrors, ReachTheHostWithPositionOrTheScriptsHandler) {
    const TRunRow& row = runErrors[GetParam()];
    for (size_t d = 0; d < 4; ++d) {
        SCOPED_TRACE(std::string(row.Name) + " in " + allDialects[d]);
        const TCase& c = row.Cases[d];
        QVScriptEngine engine;
        // The limit must be low enough to end the endless loops quickly, yet high enough that the
        // recursion row reaches the depth limit first. Otherwise that row would report the step
        // budget instead.
        engine.SetStepLimit(200000);
        ASSERT_TRUE(Start(engine, allDialects[d], c.Source));
        // Fail is called straight from the host, with no script handler around it, so the error
        // arrives in the result with its position.
        const QVScriptResult failed = engine.Call("Fail");
        EXPECT_FALSE(failed.Ok);
        EXPECT_NE(failed.Error.Message.find(row.Message), std::string::npos) << failed.Error.Message;
        const auto [line, column] = PlaceOf(c.Source, c.Mark);
        EXPECT_EQ(failed.Error.Position(), std::to_string(line) + ":" + std::to_string(column));

        // Guarded runs the same Fail inside the script's try block. This call follows an uncaught
        // error on the same engine, so it also depends on the engine having unwound properly.
        const QVScriptResult caught = engine.Call("Guarded");
        EXPECT_EQ(caught.Ok, row.Catchable) << caught.Error.Message;
        // For a catchable error the message is what the handler returned as the function's value;
        // for the other kind it is in the result's error. Either way the same text is expected.
        const std::string text = row.Catchable ? caught.Value.ToText() : caught.Error.Message;
        EXPECT_NE(text.find(row.Message), std::string::npos) << text;
        // the engine stays usable after every error
        EXPECT_FALSE(engine.Call("Fail").Ok);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RunErrors, ::testing::Range(size_t(0), std::size(runErrors)));

// This is a plain test that runs once and goes through the dialects itself; it takes no row from
// runErrors.
TEST(RunErrors, MissingFunctionsAndArgumentCountsComeBackAsErrors) {
    for (const char* dialect : allDialects) {
        SCOPED_TRACE(dialect);
        QVScriptEngine engine;
        // No dialect has been chosen and nothing compiled at this point, and the call must still
        // return a failed result.
        EXPECT_FALSE(engine.Call("Anything").Ok) << "before compile";
        const bool pascal = std::string(dialect) == "PascalScript";
        const bool basic = std::string(dialect) == "BasicScript";
        // The last branch is C++Script, the one dialect left after the three comparisons.
        const std::string source =
            pascal  ? "function Two(a, b: Integer): Integer; begin Result := a + b; end; begin end."
            : basic ? "Function Two(a, b)\n  Two = a + b\nEnd Function\n"
            : std::string(dialect) == "JScript" ? "function Two(a, b) { return a + b; }"
                                                : "int Two(int a, int b) { return a + b; }";
        ASSERT_TRUE(Start(engine, dialect, source));
        const QVScriptResult missing = engine.Call("Nope");
        EXPECT_FALSE(missing.Ok);
        EXPECT_EQ(missing.Error.Message, "The script has no function 'Nope'");
        // The host named a function that does not exist, so there is no place in the source to
        // blame. Real positions count from 1, which leaves 0:0 free to mean no position.
        EXPECT_EQ(missing.Error.Position(), "0:0");
        // The host's lookup ignores case in all four dialects, including C++Script and JScript:
        // "two" finds Two and gives 2 + 3 = 5.
        EXPECT_EQ(engine.Call("two", {QVScriptValue(2), QVScriptValue(3)}).Value.Int(), 5);
        const QVScriptResult tooMany =
            engine.Call("Two", {QVScriptValue(1), QVScriptValue(2), QVScriptValue(3)});
        // JScript drops the third argument and returns 1 + 2 = 3, while the others refuse the
        // call.
        if (std::string(dialect) == "JScript")
            EXPECT_EQ(tooMany.Value.Int(), 3); // JScript ignores the surplus
        else
            EXPECT_NE(tooMany.Error.Message.find("Wrong number of arguments"), std::string::npos);
    }
}

// Sources that would exhaust the parser's or the interpreter's stack get an error instead.
TEST(Bounds, DeepNestingAndLongChainsFailCleanly) {
    // The brackets are never closed, but the nesting limit has to be hit before the parser gets
    // far enough to miss them, since the message must speak of depth.
    const std::string parens(100000, '(');
    std::string chain = "1";
    // The chain has no brackets at all, yet 100000 additions in one expression must be refused as
    // too deep as well. A limit that counted brackets alone would let it through.
    for (int i = 0; i < 100000; ++i)
        chain += "+1";
    const std::string sources[4][2] = {
        {"var x: Integer; begin x := " + parens + "1; end.",
         "var x: Integer; begin x := " + chain + "; end."},
        {"int x = " + parens + "1;", "int x = " + chain + ";"},
        {"Dim x = " + parens + "1\n", "Dim x = " + chain + "\n"},
        {"var x = " + parens + "1;", "var x = " + chain + ";"},
    };
    for (size_t d = 0; d < 4; ++d) {
        SCOPED_TRACE(allDialects[d]);
        for (const auto& source : sources[d]) {
            QVScriptEngine engine;
            EXPECT_FALSE(CompileIn(engine, allDialects[d], source));
            EXPECT_TRUE(engine.ErrorMessage().find("deep") != std::string::npos) << engine.ErrorMessage();
        }
    }
}

TEST(Bounds, HugeTextsAndArraysRaiseScriptErrors) {
    QVScriptEngine engine;
    // Each function reaches a size limit by another path: joining texts, creating an array,
    // writing far past an array's end, setting a text's length and padding a number. Grow doubles
    // its text, passing a million bytes after 20 rounds (2^20 = 1048576), so the length limit
    // stops it long before a step budget would matter.
    ASSERT_TRUE(Start(engine, "JScript", R"(
function Grow() { var s = "x"; while (true) s = s + s; }
function Big() { return new Array(100000000); }
function Wide() { var a = []; a[50000000] = 1; return a; }
function Pad() { var s = ""; SetLength(s, 2000000000); return s; }
function Hex() { return IntToHex(1, 2000000000); }
)"));
    for (const char* fn : {"Grow", "Big", "Wide", "Pad", "Hex"}) {
        SCOPED_TRACE(fn);
        const QVScriptResult r = engine.Call(fn);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Error.Message.find("too long") != std::string::npos ||
                    r.Error.Message.find("too large") != std::string::npos)
            << r.Error.Message;
        // A line above 0 means the error was tied to a place in the script, unlike the 0:0 of a
        // call that never started.
        EXPECT_GT(r.Error.Line, 0);
    }
}

TEST(Bounds, DeeplyNestedArraysAreFreedAndSharedArraysCannotHoldThemselves) {
    QVScriptEngine engine;
    // Nest wraps the array in a new one n times. Ring closes a cycle through a second array and
    // Self does so directly, so the check must look inside the stored value and not just compare
    // it with the target.
    ASSERT_TRUE(Start(engine, "JScript", R"(
function Nest(n) { var a = []; for (var i = 0; i < n; i++) a = [a]; return Length(a); }
function Ring() { var a = [1]; var b = [a]; a[0] = b; return 0; }
function Self() { var a = [1]; a[0] = a; return 0; }
)"));
    // The outermost array holds one item however deep it goes, hence 1. Releasing a million levels
    // with one nested native call per level could exhaust the stack, so reaching the next line
    // matters as much as the value.
    EXPECT_EQ(engine.Call("Nest", {QVScriptValue(1000000)}).Value.Int(), 1);
    for (const char* fn : {"Ring", "Self"}) {
        const QVScriptResult r = engine.Call(fn);
        EXPECT_FALSE(r.Ok) << fn;
        EXPECT_EQ(r.Error.Message, "An array cannot hold itself");
    }
    QVScriptEngine pascal; // value arrays: storing an array into itself stores a copy
    // Here a[0] := a stores a copy of [1, 2], so no cycle arises. Length(a[0]) is 2 and a[0][1] is
    // 2, giving 2 * 10 + 2 = 22.
    ASSERT_TRUE(Start(pascal, "PascalScript", R"(
function Self: Integer;
var a: Variant;
begin
  a := [1, 2];
  a[0] := a;
  Result := Length(a[0]) * 10 + a[0][1];
end;
begin end.)"));
    EXPECT_EQ(pascal.Call("Self").Value.Int(), 22);
}

TEST(Bounds, TheStepBudgetEndsARunawayLoopAndTheNextCallGetsAFreshOne) {
    QVScriptEngine engine;
    // With 1000 steps, 400 rounds of the loop fit and 100000 do not.
    engine.SetStepLimit(1000);
    ASSERT_TRUE(Start(engine, "PascalScript", R"(
function Spin(n: Integer): Integer;
var i: Integer;
begin
  Result := 0;
  for i := 1 to n do Result := Result + 1;
end;
begin end.)"));
    EXPECT_EQ(engine.Call("Spin", {QVScriptValue(400)}).Value.Int(), 400);
    EXPECT_FALSE(engine.Call("Spin", {QVScriptValue(100000)}).Ok);
    // The call before used up its budget, so this one can succeed only if the count restarts with
    // each call.
    EXPECT_EQ(engine.Call("Spin", {QVScriptValue(400)}).Value.Int(), 400);
}

TEST(Bounds, FormatMismatchesAreScriptErrors) {
    QVScriptEngine engine;
    // The parameter n selects the argument list: 0 passes a float, 1 passes nothing, 2 passes a
    // text, and any other value passes the integer 1.
    ASSERT_TRUE(Start(engine, "PascalScript", R"(
function F(const fmt: string; n: Integer): string;
begin
  case n of
    0: Result := Format(fmt, [1.5]);
    1: Result := Format(fmt, []);
    2: Result := Format(fmt, ['x']);
  else
    Result := Format(fmt, [1]);
  end;
end;
begin end.)"));
    // The pairs cover a float for %d, a missing argument for %s, a text for %f, then three formats
    // that fail even with an integer supplied: the letter n, an excessive width and a lone percent
    // sign.
    const std::pair<const char*, int> bad[] = {{"%d", 0}, {"%s", 1},      {"%f", 2},
                                               {"%n", 3}, {"%99999d", 3}, {"%", 3}};
    for (const auto& [fmt, n] : bad) {
        SCOPED_TRACE(fmt);
        const QVScriptResult r = engine.Call("F", {QVScriptValue(fmt), QVScriptValue(n)});
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.Message.find("Format"), std::string::npos) << r.Error.Message;
    }
    // An integer is accepted for %f and printed with six decimals, although %d refuses the float
    // 1.5 above. The engine also still works after the failed calls.
    EXPECT_EQ(engine.Call("F", {QVScriptValue("%f"), QVScriptValue(3)}).Value.Text(), "1.000000");
}

} // namespace
