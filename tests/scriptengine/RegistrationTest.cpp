// The host's registrations: the device plug-in's enumerations and routine texts, the handler's
// names and converted arguments, and host string lists the script fills.
#include <gtest/gtest.h>

#include "DeviceApi.h"
#include "QVErrors.h"
#include "ScriptFixture.h"

namespace {

// Runs the device plug-in's registered texts against scripts in four dialects and checks both
// directions: what the host's handler receives and what the script gets back. TDeviceHost
// registers the enumerations, routines and string lists, records the routine calls in order and
// answers by routine name. A test builds the host first, compiles and runs a script's main body
// with Start, calls script functions from the host, and then looks up the recorded calls with
// Find. The string lists are shared with the engine, so the script's additions can be read through
// the host's own pointers.
struct TCallRecord {
    std::string Name;
    // The arguments after the engine's conversions and defaults, copied so that they stay readable
    // once the call has returned.
    std::vector<QVScriptValue> Args;
};

// An engine with the device plug-in's registrations; every routine call is recorded.
class TDeviceHost {
public:
    // Enumerations go in before routines, because a routine text may name one as a parameter type
    // and a text with an unknown type is refused.
    TDeviceHost() {
        for (const auto& e : deviceEnums)
            EXPECT_TRUE(engine.RegisterEnum(e.Name, e.Members)) << e.Name;
        // The handler captures this, so the host must stay in place while its engine can still
        // call a routine.
        for (const char* syntax : deviceRoutines)
            EXPECT_TRUE(engine.RegisterRoutine(syntax, [this](const std::string& name,
                                                              const std::vector<QVScriptValue>& args) {
                return Handle(name, args);
            })) << engine.RegistrationError();
        engine.RegisterObject("DevInfo", devInfo);
        engine.RegisterObject("IOPLCDevice", plcDevices);
    }

    // The call is recorded before the answer is chosen, so even a call that ends in an exception
    // leaves its record.
    QVScriptValue Handle(const std::string& name, const std::vector<QVScriptValue>& args) {
        calls.push_back({name, args});
        // Units below 10 pass; the scripts use 12 to provoke the error. The name is tested first,
        // so args[0] is read as a number only for this routine.
        if (name == "SETPROPERTYUNIT" && args[0].Int() >= 10)
            throw EArrayBounds(int(args[0].Int()), 10);
        // Declare adds 1 to this, so its result of 42 shows that the handler's value came back as
        // a number.
        if (name == "ADD_DAQIO")
            return QVScriptValue(int64_t(41));
        if (name == "SETCOMMWRITE")
            return QVScriptValue(true);
        return QVScriptValue("handler value"); // procedures give none whatever the handler says
    }

    // Gives the first call recorded under the name, not the latest, and null when there was none.
    // The name must be in upper case, as the handler receives it. The pointer leads into calls and
    // may dangle once another routine call makes the vector grow.
    const TCallRecord* Find(const std::string& name) const {
        for (const auto& c : calls)
            if (c.Name == name)
                return &c;
        return nullptr;
    }

    QVScriptEngine engine;
    std::shared_ptr<QVScriptStringList> devInfo = std::make_shared<QVScriptStringList>();
    std::shared_ptr<QVScriptStringList> plcDevices = std::make_shared<QVScriptStringList>();
    std::vector<TCallRecord> calls;
};

TEST(Registration, EveryDeviceRoutineTextRegistersAndBadTextsAreRefused) {
    TDeviceHost host; // registers them all
    // One defect per text: an unknown type, a var parameter, a function without a result type, a
    // missing routine name, a parameter without a default after one that has a default, and no
    // procedure or function keyword.
    const char* bad[] = {"procedure P(a: Unknown)",
                         "procedure P(var a: Integer)",
                         "function F(a: Integer)",
                         "procedure (a: Integer)",
                         "procedure P(a: Integer = 1; b: Integer)",
                         "anything"};
    for (const char* syntax : bad) {
        SCOPED_TRACE(syntax);
        EXPECT_FALSE(host.engine.RegisterRoutine(
            syntax, [](const std::string&, const std::vector<QVScriptValue>&) { return QVScriptValue(); }));
        // A refusal must leave a reason, since the host's constructor prints this text when a
        // registration fails.
        EXPECT_FALSE(host.engine.RegistrationError().empty());
    }
    // The second member is a number where a name is expected, so the whole enumeration is refused.
    EXPECT_FALSE(host.engine.RegisterEnum("TBad", "a, 1"));
}

// The same script in the four dialects: device information, a read request, the enumerations,
// declarations with defaults and a host error caught by the script.
const char* const deviceScripts[] = {
    R"(
procedure GetDeviceInfo;
begin
  DevInfo.Add('Vendor=Acme');
  DevInfo.Values['DeviceName'] := 'Meter';
  IOPLCDevice.Add('D');
end;

function CommDAQIORead(aUnit, index, count: Integer; name: string): Boolean;
var frame: array[0..3] of Byte;
begin
  frame[0] := aUnit; frame[1] := 3; frame[2] := index; frame[3] := count + 255;
  Result := SetCommWrite(aUnit, index, frame, 4, 40, 1000, -1, 0);
end;

function Enums: Integer;
var mode: TCommWriteMode;
begin
  mode := CSDIRECTTX;
  Result := srtReadContinueCallback * 100 + ICO_WARNING * 10 + mode;
end;

function Declare: Integer;
begin
  Result := Add_DAQIO('T1', stAnalog, patFloat, srtRead, 2, 0, 99.5, 'V', 'desc') + 1;
  _TRACE(ICO_INFO, 42);
  SetPropList(3, 'P', stAnalog, patList, srtReadWrite, 0, 0, 10, '', '');
  SetIODAQData(1, 0, 5, 2, 'ok', 1);
  if VarIsNull(Null) then AddPropGroup('ignored');
end;

function Guard: string;
begin
  try
    SetPropertyUnit(12, 'x');
  except
    Result := ExceptionMessage;
  end;
end;
begin end.)",
    R"(
void GetDeviceInfo() {
  DevInfo.Add("Vendor=Acme");
  DevInfo.Values["DeviceName"] = "Meter";
  IOPLCDevice.Add("D");
}

bool CommDAQIORead(int aUnit, int index, int count, string name) {
  byte frame[4];
  frame[0] = aUnit; frame[1] = 3; frame[2] = index; frame[3] = count + 255;
  return SetCommWrite(aUnit, index, frame, 4, 40, 1000, -1, 0);
}

int Enums() {
  TCommWriteMode mode = CSDIRECTTX;
  return srtReadContinueCallback * 100 + ICO_WARNING * 10 + mode;
}

int Declare() {
  int r = Add_DAQIO("T1", stAnalog, patFloat, srtRead, 2, 0, 99.5, "V", "desc") + 1;
  _TRACE(ICO_INFO, 42);
  SetPropList(3, "P", stAnalog, patList, srtReadWrite, 0, 0, 10, "", "");
  SetIODAQData(1, 0, 5, 2, "ok", 1);
  if (VarIsNull(NULL)) AddPropGroup("ignored");
  return r;
}

string Guard() {
  try { SetPropertyUnit(12, "x"); } catch { return ExceptionMessage(); }
  return "";
})",
    R"(
Sub GetDeviceInfo()
  DevInfo.Add "Vendor=Acme"
  DevInfo.Values("DeviceName") = "Meter"
  IOPLCDevice.Add("D")
End Sub

Function CommDAQIORead(aUnit As Integer, index As Integer, count As Integer, name As String) As Boolean
  Dim frame(3) As Byte
  frame(0) = aUnit : frame(1) = 3 : frame(2) = index : frame(3) = count + 255
  Return SetCommWrite(aUnit, index, frame, 4, 40, 1000, -1, 0)
End Function

Function Enums() As Integer
  Dim mode As TCommWriteMode = CSDIRECTTX
  Return srtReadContinueCallback * 100 + ICO_WARNING * 10 + mode
End Function

Function Declare() As Integer
  Declare = Add_DAQIO("T1", stAnalog, patFloat, srtRead, 2, 0, 99.5, "V", "desc") + 1
  _TRACE ICO_INFO, 42
  SetPropList 3, "P", stAnalog, patList, srtReadWrite, 0, 0, 10, "", ""
  SetIODAQData 1, 0, 5, 2, "ok", 1
  If VarIsNull(Null) Then AddPropGroup "ignored"
End Function

Function Guard() As String
  Try
    SetPropertyUnit 12, "x"
  Catch
    Guard = ExceptionMessage
  End Try
End Function
)",
    R"(
function GetDeviceInfo() {
  DevInfo.Add("Vendor=Acme");
  DevInfo.Values["DeviceName"] = "Meter";
  IOPLCDevice.Add("D");
}

function CommDAQIORead(aUnit, index, count, name) {
  var frame = [aUnit, 3, index, count + 255];
  return SetCommWrite(aUnit, index, frame, 4, 40, 1000, -1, 0);
}

function Enums() {
  var mode = CSDIRECTTX;
  return srtReadContinueCallback * 100 + ICO_WARNING * 10 + mode;
}

function Declare() {
  var r = Add_DAQIO("T1", stAnalog, patFloat, srtRead, 2, 0, 99.5, "V", "desc") + 1;
  _TRACE(ICO_INFO, 42);
  SetPropList(3, "P", stAnalog, patList, srtReadWrite, 0, 0, 10, "", "");
  SetIODAQData(1, 0, 5, 2, "ok", 1);
  if (VarIsNull(null)) AddPropGroup("ignored");
  return r;
}

function Guard() {
  try { SetPropertyUnit(12, "x"); } catch (e) { return e; }
  return "";
})",
};

// The parameter indexes both allDialects and deviceScripts, so the two arrays must keep the same
// order; 3 is JScript, which one check below treats apart.
class DeviceScripts : public ::testing::TestWithParam<size_t> {};

TEST_P(DeviceScripts, TheHandlerGetsUpperCaseNamesAndConvertedArguments) {
    const size_t d = GetParam();
    TDeviceHost host;
    ASSERT_TRUE(Start(host.engine, allDialects[d], deviceScripts[d]));

    // The script fills the lists in two ways: Add with a whole 'Name=Value' line and assignment
    // through Values. Both must be readable by name through Value.
    ASSERT_TRUE(host.engine.Call("GetDeviceInfo").Ok);
    EXPECT_EQ(host.devInfo->Value("Vendor"), "Acme");
    EXPECT_EQ(host.devInfo->Value("DeviceName"), "Meter");
    EXPECT_EQ(host.plcDevices->Items(), std::vector<std::string>{"D"});

    // A count of 1 makes the script store 1 + 255 = 256 in the last frame element, the first
    // number too large for a Byte.
    const QVScriptResult read = host.engine.Call(
        "CommDAQIORead", {QVScriptValue(7), QVScriptValue(2), QVScriptValue(1), QVScriptValue("unit")});
    ASSERT_TRUE(read.Ok) << read.Error.Message;
    EXPECT_TRUE(read.Value.Bool());
    const TCallRecord* write = host.Find("SETCOMMWRITE");
    ASSERT_NE(write, nullptr);
    // The script passes eight arguments, and the handler must still see all nine parameters.
    ASSERT_EQ(write->Args.size(), 9u); // the default aTxMode filled in
    EXPECT_EQ(write->Args[0].Int(), 7);
    const QVScriptArray* frame = write->Args[2].Array();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->Items.size(), 4u);
    EXPECT_EQ(frame->Items[3].Int(), d == 3 ? 256 : 0); // a Byte element wraps; JScript's array is untyped
    EXPECT_EQ(write->Args[6].Int(), -1);
    EXPECT_EQ(write->Args[8].Int(), 0); // cwAddTx

    // 531 is 5 * 100 + 3 * 10 + 1: each constant fills its own decimal digit, so a wrong value
    // shows which one is off. The scripts write CSDIRECTTX in capitals in every dialect.
    EXPECT_EQ(host.engine.Call("Enums").Value.Int(), 531);

    const QVScriptResult declared = host.engine.Call("Declare");
    ASSERT_TRUE(declared.Ok) << declared.Error.Message;
    EXPECT_EQ(declared.Value.Int(), 42);
    const TCallRecord* add = host.Find("ADD_DAQIO");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->Args[0].Text(), "T1");
    EXPECT_EQ(add->Args[2].Int(), 7); // patFloat
    // The script writes a plain 0 here, so a float proves that the declared parameter type
    // decides, not the literal.
    ASSERT_TRUE(add->Args[5].IsFloat()) << "single arrives as a double";
    EXPECT_EQ(add->Args[5].Float(), 0.0);
    // 99.5 has an exact binary form even in single precision, so comparing for equality is sound.
    EXPECT_EQ(add->Args[6].Float(), 99.5);
    const TCallRecord* trace = host.Find("_TRACE");
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->Args[0].Int(), 4);
    EXPECT_EQ(trace->Args[1].Text(), "42") << "a number passed for a string parameter arrives as text";
    const TCallRecord* prop = host.Find("SETPROPLIST");
    ASSERT_NE(prop, nullptr);
    // Ten arguments come from the script; the eleventh is the default checked below.
    ASSERT_EQ(prop->Args.size(), 11u);
    EXPECT_EQ(prop->Args[10].Int(), 1); // enable:integer=1
    const TCallRecord* data = host.Find("SETIODAQDATA");
    ASSERT_NE(data, nullptr);
    // The script passes the integers 5 and 1; they must arrive as a float and a boolean.
    EXPECT_TRUE(data->Args[2].IsFloat());
    EXPECT_TRUE(data->Args[5].IsBool() && data->Args[5].Bool());
    // AddPropGroup is called only if VarIsNull accepts the dialect's own null, written Null, NULL
    // or null.
    EXPECT_NE(host.Find("ADDPROPGROUP"), nullptr);

    // The handler throws for unit 12. The script's own try must catch that, so the call itself
    // succeeds and returns the message, which has to name the routine.
    const QVScriptResult guarded = host.engine.Call("Guard");
    ASSERT_TRUE(guarded.Ok) << guarded.Error.Message;
    EXPECT_NE(guarded.Value.Text().find("SETPROPERTYUNIT"), std::string::npos) << guarded.Value.Text();
}

// The end of Range is exclusive, giving 0 to 3; a fifth dialect needs a larger end and an entry in
// both arrays.
INSTANTIATE_TEST_SUITE_P(Dialects, DeviceScripts, ::testing::Range(size_t(0), size_t(4)));

TEST(Registration, ARoutineErrorOutsideATryReachesTheHostWithTheCallsPosition) {
    TDeviceHost host;
    ASSERT_TRUE(Start(host.engine, "PascalScript",
                      "procedure P;\nbegin\n  SetPropertyUnit(12, 'x');\nend;\nbegin end."));
    const QVScriptResult r = host.engine.Call("P");
    EXPECT_FALSE(r.Ok);
    // Line and column count from 1: the call stands on the third line after two spaces.
    EXPECT_EQ(r.Error.Position(), "3:3");
}

TEST(Registration, RegisteredNamesKeepTheirArgumentCountsAndTheScriptsOwnNamesComeFirst) {
    TDeviceHost host;
    QVScriptEngine& engine = host.engine;
    // The count is checked at compile time: two arguments are fewer than the eight that have no
    // default, so the script never runs.
    EXPECT_FALSE(CompileIn(engine, "JScript", "SetCommWrite(1, 2);"));
    EXPECT_NE(engine.ErrorMessage().find("Wrong number of arguments for 'SETCOMMWRITE'"), std::string::npos);
    EXPECT_EQ(engine.ErrorPosition(), "1:1");
    // a script routine of the same name hides the host's
    ASSERT_TRUE(Start(engine, "JScript",
                      "function _TRACE(a, b) { return 5; } function T() { return _TRACE(1, 2); }"));
    // 5 can only come from the script's function, and the missing record below confirms that the
    // handler was not asked.
    EXPECT_EQ(engine.Call("T").Value.Int(), 5);
    EXPECT_EQ(host.Find("_TRACE"), nullptr);
}

} // namespace
