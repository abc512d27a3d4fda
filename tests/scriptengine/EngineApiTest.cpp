// The engine's own interface: dialect names, script text decoding, values and copies.
#include <gtest/gtest.h>

#include "QVErrors.h"
#include "ScriptFixture.h"

namespace {

TEST(EngineApi, DialectNamesAndTheDefault) {
    QVScriptEngine engine;
    // A new engine already has a dialect before SetDialect is called. Names are matched without
    // regard to case but reported in their canonical spelling, and a refused name leaves the
    // current dialect in place.
    EXPECT_EQ(engine.Dialect(), "PascalScript");
    EXPECT_TRUE(engine.SetDialect("c++script"));
    EXPECT_EQ(engine.Dialect(), "C++Script");
    EXPECT_FALSE(engine.SetDialect("Python"));
    EXPECT_EQ(engine.Dialect(), "C++Script");
}

TEST(EngineApi, ScriptTextInTheLegacyCodePageIsDecodedAndAByteOrderMarkDropped) {
    QVScriptEngine engine;
    // "한" in CP949, then in UTF-8 after a byte-order mark
    ASSERT_TRUE(
        Start(engine, "PascalScript", "function T: string; begin Result := '\xC7\xD1'; end; begin end."));
    EXPECT_EQ(engine.Call("T").Value.Text(), "\xED\x95\x9C");
    // The literal is split after the byte-order mark because a hex escape takes as many hex digits
    // as follow, so the f of "function" would otherwise be read as part of \xBF.
    ASSERT_TRUE(Start(engine, "JScript",
                      "\xEF\xBB\xBF"
                      "function T() { return Length('\xED\x95\x9C'); }"));
    EXPECT_EQ(engine.Call("T").Value.Int(), 3) << "texts count bytes";
}

TEST(EngineApi, ArraysFromTheHostAreCopiedOnWriteExceptInJScript) {
    const char* sources[] = {
        "function Touch(a: Variant): Integer; begin a[0] := 99; Result := a[0]; end; begin end.",
        "int Touch(variant a) { a[0] = 99; return a[0]; }",
        "Function Touch(a)\n  a(0) = 99\n  Touch = a(0)\nEnd Function\n",
        "function Touch(a) { a[0] = 99; return a[0]; }",
    };
    // The index d picks both the dialect and its source, so sources must keep the order of
    // allDialects.
    for (size_t d = 0; d < 4; ++d) {
        SCOPED_TRACE(allDialects[d]);
        QVScriptEngine engine;
        ASSERT_TRUE(Start(engine, allDialects[d], sources[d]));
        // a CAN record as the receive path hands it over: identifier, then the data bytes
        const QVScriptValue record = QVScriptValue::MakeArray(
            0, {QVScriptValue(0x123), QVScriptValue(1), QVScriptValue(2)}, QVVar::Integer);
        EXPECT_EQ(engine.Call("Touch", {record}).Value.Int(), 99);
        // The script sees its own write in all four dialects, but the host's record keeps 0x123 in
        // the first three. JScript arrays are shared by reference, so there the 99 shows through
        // the host's value too.
        EXPECT_EQ(record.Array()->Items[0].Int(), d == 3 ? 99 : 0x123);
    }
}

TEST(EngineApi, GlobalsKeepTheirValuesBetweenCallsAndRecompileStartsAfresh) {
    QVScriptEngine engine;
    const char* source =
        "var n: Integer; function Next: Integer; begin Inc(n); Result := n; end; begin n := 10; end.";
    ASSERT_TRUE(Start(engine, "PascalScript", source));
    EXPECT_EQ(engine.Call("Next").Value.Int(), 11);
    EXPECT_EQ(engine.Call("Next").Value.Int(), 12);
    ASSERT_TRUE(engine.Compile());
    // The assignment n := 10 belongs to the main block, which Compile does not run. Next therefore
    // counts from the zeroed global and gives 0 + 1 = 1, not 13.
    EXPECT_EQ(engine.Call("Next").Value.Int(), 1) << "not executed yet: n starts at 0";
    EXPECT_TRUE(engine.HasFunction("NEXT"));
    EXPECT_FALSE(engine.HasFunction("Other"));
}

TEST(EngineApi, ValuesCompareAndPrint) {
    EXPECT_EQ(QVScriptValue(2.5).ToText(), "2.5");
    EXPECT_EQ(QVScriptValue(1e20).ToText(), "1E20");
    EXPECT_EQ(QVScriptValue(true).ToText(), "True");
    EXPECT_EQ(QVScriptValue::Null().ToText(), "");
    QVScriptValue text("abc");
    QVScriptValue copy = text;
    // Writing through MutableText must detach the copy first, or the original would change as
    // well.
    copy.MutableText()->at(0) = 'x';
    EXPECT_EQ(text.Text(), "abc");
    EXPECT_EQ(copy.Text(), "xbc");
    EXPECT_TRUE(QVScriptValue::MakeArray(1, {QVScriptValue(1)})
                    .SameAs(QVScriptValue::MakeArray(1, {QVScriptValue(1)})));
    // SameAs compares arrays by content, as the two separately built ones above show, but an
    // integer and a float of equal value still differ.
    EXPECT_FALSE(QVScriptValue(1).SameAs(QVScriptValue(1.0)));
}

TEST(StringList, CommaTextAndTextRoundTrip) {
    QVScriptStringList list;
    list.SetCommaText(R"(a, "b c",,"say ""hi""" ,d)");
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"a", "b c", "", "say \"hi\"", "d"}));
    // The empty item is written as a quoted pair, and so are items holding blanks or quotes. Plain
    // items stay bare.
    EXPECT_EQ(list.CommaText(), R"(a,"b c","","say ""hi""",d)");
    // CR LF, a lone LF and a lone CR each end a line, and the final CR adds no empty fourth item.
    list.SetText("x\r\ny\nz\r");
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(list.Text(), "x\r\ny\r\nz\r\n");
    EXPECT_THROW(list.Get(3), EArrayBounds);
    // Index 3 equals the count, so Get throws, while Insert accepts it and appends.
    list.Insert(3, "end");
    EXPECT_EQ(list.Get(3), "end");
}

} // namespace
