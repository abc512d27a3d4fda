// One behaviour per row, written in the four dialects; each script's Run() must give the same text.
#include <gtest/gtest.h>

#include "ScriptFixture.h"

namespace {

// A row pairs one expected text with four programs that have to produce it. Rows are filled by
// position and the fields share one type, so two swapped scripts would still compile here and go
// wrong only when the engine reads them in the other dialect. The order Pascal, Cpp, Basic, Js is
// also the order of the sources and dialects arrays, so a change to one needs the same change in
// the others. The pointers refer to string literals, which last as long as the program, so a row
// owns nothing.
struct TRow {
    // The name is used twice: unchanged in the trace of a failure, and as the last part of the
    // test's name, where everything but letters and digits becomes an underscore. Two names that
    // differ only in punctuation would therefore turn into the same test name, which GoogleTest
    // rejects, and so would an empty name. "64-bit bit operations and shifts" ends up as
    // 64_bit_bit_operations_and_shifts.
    const char* Name;
    // The whole text has to match, with its spaces, separators and number formats. In the loops
    // row 16 is 1 + 3 + 5 + 7, since even numbers are skipped and 9 breaks the loop; 243 is the
    // first power of three that isn't below 100; 8 is the first even count to reach 7; and
    // FirstOver(40) is 7, because 49 is the first square above 40. Values that change from run to
    // run can't stand here, so the built-ins row compares two tick counts and prints True instead
    // of printing them.
    const char* Expected;
    // The source closes with a main block and a full stop. That block is empty except in the reply
    // parser row, where it sets state and frames to 0 before Run is called. Array bounds are free
    // in this dialect: with array[2..4], Low(a) + 1 is 3 and -High(a) is -4. The other scripts
    // index from 0 to 2 and reach the same two numbers with Low(a) + 3 and -High(a) - 2. Here shr
    // has to fill with zeros, as (-1) shr 63 is expected to give 1 without a mask.
    const char* Pascal;
    // There is no main function; the test reaches Run by its name. The script looks like C++ but
    // keeps the rules of the script library: text positions start at 1, so Ord(s[2]) of Hello is
    // 101, the code of e, while array positions start at 0. That is why the parser row copies s[i]
    // to reply[i - 1]. A char is a signed 8-bit number, so 127 plus one becomes -128. The result
    // of -1 >> 63 is masked with 1, which leaves 1 even when the shift repeats the sign bit.
    const char* Cpp;
    // The number in a Dim is the last index and not the count: Dim f(7) makes the eight bytes of
    // the CRC row, and Dim a(2) has a High of 2. Before its CRC is taken, that frame sets just
    // f(0), f(1) and f(5), so it relies on new elements being 0. The slash keeps the fraction, 7 /
    // 2 being 3.5, and the backslash drops it, giving 3. Assigning to the function's name sets the
    // result without leaving the function, so FirstOver needs Exit Function to keep its first hit.
    const char* Basic;
    // Variables have no declared width here, so the scripts call Byte, ShortInt, Word, SmallInt,
    // Integer or Cardinal to get the wrap that a typed variable gives elsewhere: Byte(255 + 1) is
    // 0. The scripts also do without reference parameters. Swap takes an array and changes it in
    // place, which turns [12, 21] into 21 and 12 for the caller. AddTo finds a missing argument by
    // comparing it with null, so AddTo(2) uses 5 and gives 7.
    const char* Js;
    // Null means that JScript has to give the same text as the others, and the default lets a row
    // leave the field out. The arrays row sets it: after b = a both names refer to one array, so
    // b[0] = 7 also changes a[0], and the last number is 7. The other dialects copy the array and
    // still read 1 there. The remaining numbers agree, such as 44, which is 300 stored in a byte
    // element (300 - 256).
    const char* JsExpected = nullptr; // where JScript's shared arrays give another result
};

// Each script is a raw string that ends only where a closing bracket, a tilde and a quote meet, so
// quotes, brackets and backslashes inside it are written plainly, and an escape such as \x02
// reaches the script compiler untouched. Each one starts with a line break, so its first visible
// line is really its second; keep that in mind when reading an error position. A test finds its
// row by index and builds its own engines, so rows can be reordered or added freely. A new row
// needs all four scripts, since the test compiles every one of them.
const TRow rows[] = {
    {"typed integer widths wrap", "0 -128 0 -32768 -2147483648 4294967295 9000000000",
     R"~(
function Run: string;
var b: Byte; s: ShortInt; w: Word; m: SmallInt; i: Integer; c: Cardinal; q: Int64;
begin
  b := 255; b := b + 1; s := 127; Inc(s); w := 65535; w := w + 1; m := 32767; m := m + 1;
  i := 2147483647; i := i + 1; c := 0; c := c - 1; q := 3000000000; q := q * 3;
  Result := IntToStr(b) + ' ' + IntToStr(s) + ' ' + IntToStr(w) + ' ' + IntToStr(m) + ' ' +
            IntToStr(i) + ' ' + IntToStr(c) + ' ' + IntToStr(q);
end;
begin end.)~",
     R"~(
string Run() {
  byte b = 255; b = b + 1; char s = 127; s++; unsigned short w = 65535; w += 1;
  short m = 32767; m = m + 1; int i = 2147483647; i = i + 1; unsigned int c = 0; c--;
  long long q = 3000000000; q *= 3;
  return IntToStr(b) + " " + IntToStr(s) + " " + IntToStr(w) + " " + IntToStr(m) + " " +
         IntToStr(i) + " " + IntToStr(c) + " " + IntToStr(q);
})~",
     R"~(
Function Run() As String
  Dim b As Byte = 255
  Dim s As ShortInt = 127
  Dim w As Word = 65535
  Dim m As SmallInt = 32767
  Dim i As Integer = 2147483647
  Dim c As Cardinal = 0
  Dim q As Int64 = 3000000000
  b = b + 1 : s = s + 1 : w = w + 1 : m = m + 1 : i = i + 1 : c = c - 1 : q = q * 3
  Return IntToStr(b) & " " & IntToStr(s) & " " & IntToStr(w) & " " & IntToStr(m) & " " & _
         IntToStr(i) & " " & IntToStr(c) & " " & IntToStr(q)
End Function)~",
     R"~(
function Run() {
  var b = Byte(255 + 1), s = ShortInt(127 + 1), w = Word(65535 + 1), m = SmallInt(32767 + 1);
  var i = Integer(2147483647 + 1), c = Cardinal(0 - 1), q = 3000000000 * 3;
  return IntToStr(b) + " " + s + " " + w + " " + m + " " + i + " " + c + " " + q;
})~"},

    {"64-bit bit operations and shifts", "FFFFFFFF0000000F 171 48 -1 -4 1",
     R"~(
function Run: string;
var x, y: Int64;
begin
  x := $ABCD;
  y := ($FFFFFFFF shl 32) or $0F;
  Result := IntToHex(y, 16) + ' ' + IntToStr((x and $FF00) shr 8) + ' ' + IntToStr((x xor $FF) and $F0) +
            ' ' + IntToStr(not 0) + ' ' + IntToStr(-16 div 4) + ' ' + IntToStr((-1) shr 63);
end;
begin end.)~",
     R"~(
string Run() {
  long long x = 0xABCD;
  long long y = (0xFFFFFFFF << 32) | 0x0F;
  return IntToHex(y, 16) + " " + IntToStr((x & 0xFF00) >> 8) + " " + IntToStr((x ^ 0xFF) & 0xF0) + " " +
         IntToStr(~0) + " " + IntToStr(-16 >> 2) + " " + IntToStr((-1 >> 63) & 1);
})~",
     R"~(
Function Run() As String
  Dim x As Int64 = &HABCD
  Dim y As Int64 = (&HFFFFFFFF << 32) Or &H0F
  Return IntToHex(y, 16) & " " & ((x And &HFF00) >> 8) & " " & ((x Xor &HFF) And &HF0) & " " & _
         (Not 0) & " " & (-16 >> 2) & " " & ((-1 >> 63) And 1)
End Function)~",
     R"~(
function Run() {
  var x = 0xABCD;
  var y = (0xFFFFFFFF << 32) | 0x0F;
  return IntToHex(y, 16) + " " + ((x & 0xFF00) >> 8) + " " + ((x ^ 0xFF) & 0xF0) + " " + ~0 + " " +
         (-16 >> 2) + " " + ((-1) >>> 63);
})~"},

    {"division and modulo", "3 1 3.5 -3 -1 3 2.5",
     R"~(
function Run: string;
begin
  Result := IntToStr(7 div 2) + ' ' + IntToStr(7 mod 3) + ' ' + FloatToStr(7 / 2) + ' ' +
            IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2) + ' ' + IntToStr(Trunc(10 / 3)) + ' ' + FloatToStr(5 / 2.0);
end;
begin end.)~",
     R"~(
string Run() {
  return IntToStr(7 / 2) + " " + IntToStr(7 % 3) + " " + FloatToStr(7.0 / 2) + " " + IntToStr(-7 / 2) + " " +
         IntToStr(-7 % 2) + " " + IntToStr(10 / 3) + " " + FloatToStr(5 / 2.0);
})~",
     R"~(
Function Run() As String
  Return (7 \ 2) & " " & (7 Mod 3) & " " & (7 / 2) & " " & (-7 \ 2) & " " & (-7 Mod 2) & " " & Trunc(10 / 3) & " " & (5 / 2.0)
End Function)~",
     R"~(
function Run() {
  return Trunc(7 / 2) + " " + 7 % 3 + " " + 7 / 2 + " " + Trunc(-7 / 2) + " " + -7 % 2 + " " + Trunc(10 / 3) + " " + 5 / 2.0;
})~"},

    {"if, else and case/switch/select", "zero,small,small,mid,big,neg",
     R"~(
function Classify(n: Integer): string;
begin
  if n < 0 then
    Result := 'neg'
  else
    case n of
      0: Result := 'zero';
      1, 2: Result := 'small';
      3..5: Result := 'mid';
    else
      Result := 'big';
    end;
end;
function Run: string;
begin
  Result := Classify(0) + ',' + Classify(1) + ',' + Classify(2) + ',' + Classify(4) + ',' + Classify(9) + ',' + Classify(-1);
end;
begin end.)~",
     R"~(
string Classify(int n) {
  if (n < 0) return "neg";
  else if (n > 5) return "big";
  string r;
  switch (n) {
    case 0: r = "zero"; break;
    case 1:
    case 2: r = "small"; break;
    default: r = "mid";
  }
  return r;
}
string Run() {
  return Classify(0) + "," + Classify(1) + "," + Classify(2) + "," + Classify(4) + "," + Classify(9) + "," + Classify(-1);
})~",
     R"~(
Function Classify(n As Integer) As String
  If n < 0 Then
    Classify = "neg"
  ElseIf n > 5 Then
    Classify = "big"
  Else
    Select Case n
      Case 0
        Classify = "zero"
      Case 1, 2
        Classify = "small"
      Case 3 To 5
        Classify = "mid"
      Case Else
        Classify = "?"
    End Select
  End If
End Function
Function Run() As String
  Return Classify(0) & "," & Classify(1) & "," & Classify(2) & "," & Classify(4) & "," & Classify(9) & "," & Classify(-1)
End Function)~",
     R"~(
function Classify(n) {
  if (n < 0) return "neg";
  switch (n) {
    case 0: return "zero";
    case 1: case 2: return "small";
    case 3: case 4: case 5: return "mid";
    default: return "big";
  }
}
function Run() {
  return Classify(0) + "," + Classify(1) + "," + Classify(2) + "," + Classify(4) + "," + Classify(9) + "," + Classify(-1);
})~"},

    {"loops with break, continue and early exit", "16 54321 243 8 7",
     R"~(
function FirstOver(limit: Integer): Integer;
var i: Integer;
begin
  Result := -1;
  for i := 1 to 100 do
    if i * i > limit then begin Result := i; Exit; end;
end;
function Run: string;
var i, s1, s2, n, k: Integer;
begin
  s1 := 0;
  for i := 1 to 10 do begin
    if i mod 2 = 0 then Continue;
    if i > 7 then Break;
    s1 := s1 + i;
  end;
  s2 := 0;
  for i := 5 downto 1 do s2 := s2 * 10 + i;
  n := 1;
  while n < 100 do n := n * 3;
  k := 0;
  repeat k := k + 2 until k >= 7;
  Result := IntToStr(s1) + ' ' + IntToStr(s2) + ' ' + IntToStr(n) + ' ' + IntToStr(k) + ' ' + IntToStr(FirstOver(40));
end;
begin end.)~",
     R"~(
int FirstOver(int limit) {
  for (int i = 1; i <= 100; i++)
    if (i * i > limit) return i;
  return -1;
}
string Run() {
  int s1 = 0;
  for (int i = 1; i <= 10; i++) {
    if (i % 2 == 0) continue;
    if (i > 7) break;
    s1 += i;
  }
  int s2 = 0;
  for (int i = 5; i >= 1; i--) s2 = s2 * 10 + i;
  int n = 1;
  while (n < 100) n *= 3;
  int k = 0;
  do { k += 2; } while (k < 7);
  return IntToStr(s1) + " " + IntToStr(s2) + " " + IntToStr(n) + " " + IntToStr(k) + " " + IntToStr(FirstOver(40));
})~",
     R"~(
Function FirstOver(limit As Integer) As Integer
  Dim i As Integer
  FirstOver = -1
  For i = 1 To 100
    If i * i > limit Then
      FirstOver = i
      Exit Function
    End If
  Next
End Function
Function Run() As String
  Dim i As Integer, s1 As Integer = 0, s2 As Integer = 0, n As Integer = 1, k As Integer = 0
  For i = 1 To 10
    If i Mod 2 = 0 Then Continue For
    If i > 7 Then Exit For
    s1 = s1 + i
  Next i
  For i = 5 To 1 Step -1
    s2 = s2 * 10 + i
  Next
  Do While n < 100
    n = n * 3
  Loop
  Do
    k = k + 2
  Loop Until k >= 7
  Return s1 & " " & s2 & " " & n & " " & k & " " & FirstOver(40)
End Function)~",
     R"~(
function FirstOver(limit) {
  for (var i = 1; i <= 100; i++)
    if (i * i > limit) return i;
  return -1;
}
function Run() {
  var s1 = 0;
  for (var i = 1; i <= 10; i++) {
    if (i % 2 == 0) continue;
    if (i > 7) break;
    s1 += i;
  }
  var s2 = 0;
  for (i = 5; i >= 1; i--) s2 = s2 * 10 + i;
  var n = 1;
  while (n < 100) n *= 3;
  var k = 0;
  do { k += 2; } while (k < 7);
  return s1 + " " + s2 + " " + n + " " + k + " " + FirstOver(40);
})~"},

    {"reference parameters, recursion and defaults", "21 12 120 55 7 9",
     R"~(
procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;
function Fact(n: Integer): Integer;
begin
  if n <= 1 then Result := 1 else Result := n * Fact(n - 1);
end;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Fib := n else Fib := Fib(n - 1) + Fib(n - 2);
end;
function AddTo(a: Integer; b: Integer = 5): Integer;
begin
  Result := a + b;
end;
function Run: string;
var x, y: Integer; arr: array[0..1] of Integer;
begin
  x := 12; y := 21;
  Swap(x, y);
  arr[0] := 4; arr[1] := 9;
  Swap(arr[0], arr[1]);
  Result := IntToStr(x) + ' ' + IntToStr(y) + ' ' + IntToStr(Fact(5)) + ' ' + IntToStr(Fib(10)) + ' ' +
            IntToStr(AddTo(2)) + ' ' + IntToStr(arr[0]);
end;
begin end.)~",
     R"~(
void Swap(int &a, int &b) { int t = a; a = b; b = t; }
int Fact(int n) { if (n <= 1) return 1; return n * Fact(n - 1); }
int Fib(int n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }
int AddTo(int a, int b = 5) { return a + b; }
string Run() {
  int x = 12, y = 21;
  Swap(x, y);
  int arr[2] = {4, 9};
  Swap(arr[0], arr[1]);
  return IntToStr(x) + " " + IntToStr(y) + " " + IntToStr(Fact(5)) + " " + IntToStr(Fib(10)) + " " +
         IntToStr(AddTo(2)) + " " + IntToStr(arr[0]);
})~",
     R"~(
Sub Swap(ByRef a As Integer, ByRef b As Integer)
  Dim t As Integer = a
  a = b
  b = t
End Sub
Function Fact(n As Integer) As Integer
  If n <= 1 Then Return 1
  Return n * Fact(n - 1)
End Function
Function Fib(n As Integer) As Integer
  If n < 2 Then Return n Else Return Fib(n - 1) + Fib(n - 2)
End Function
Function AddTo(a As Integer, Optional b As Integer = 5) As Integer
  AddTo = a + b
End Function
Function Run() As String
  Dim x As Integer = 12, y As Integer = 21
  Dim arr(1) As Integer
  Swap x, y
  arr(0) = 4 : arr(1) = 9
  Swap arr(0), arr(1)
  Return x & " " & y & " " & Fact(5) & " " & Fib(10) & " " & AddTo(2) & " " & arr(0)
End Function)~",
     R"~(
function Swap(pair) { var t = pair[0]; pair[0] = pair[1]; pair[1] = t; }
function Fact(n) { return n <= 1 ? 1 : n * Fact(n - 1); }
function Fib(n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }
function AddTo(a, b) { if (b == null) b = 5; return a + b; }
function Run() {
  var p = [12, 21];
  Swap(p);
  var arr = [4, 9];
  Swap(arr);
  return p[0] + " " + p[1] + " " + Fact(5) + " " + Fib(10) + " " + AddTo(2) + " " + arr[0];
})~"},

    {"text indexing and text routines", "101 ell 4 5 HELLO hello [x] Hlo Hxyello A 31 7 00FF 1.5 2.25 1 0",
     R"~(
function Run: string;
var s, d, i: string;
begin
  s := 'Hello';
  d := s; Delete(d, 2, 2);
  i := s; Insert('xy', i, 2);
  Result := IntToStr(Ord(s[2])) + ' ' + Copy(s, 2, 3) + ' ' + IntToStr(Pos('lo', s)) + ' ' + IntToStr(Length(s)) + ' ' +
            UpperCase(s) + ' ' + LowerCase(s) + ' [' + Trim('  x '#9) + '] ' + d + ' ' + i + ' ' + Chr(65) + ' ' +
            IntToStr(StrToInt('$1F')) + ' ' + IntToStr(StrToIntDef('x', 7)) + ' ' + IntToHex(255, 4) + ' ' +
            FloatToStr(1.5) + ' ' + FloatToStr(StrToFloat('2.25')) + ' ' + IntToStr(Pos('H', s)) + ' ' + IntToStr(Pos('z', s));
end;
begin end.)~",
     R"~(
string Run() {
  string s = "Hello";
  string d = s; Delete(d, 2, 2);
  string i = s; Insert("xy", i, 2);
  return IntToStr(Ord(s[2])) + " " + Copy(s, 2, 3) + " " + IntToStr(Pos("lo", s)) + " " + IntToStr(Length(s)) + " " +
         UpperCase(s) + " " + LowerCase(s) + " [" + Trim("  x \t") + "] " + d + " " + i + " " + Chr(65) + " " +
         IntToStr(StrToInt("0x1F")) + " " + IntToStr(StrToIntDef("x", 7)) + " " + IntToHex(255, 4) + " " +
         FloatToStr(1.5) + " " + FloatToStr(StrToFloat("2.25")) + " " + IntToStr(Pos("H", s)) + " " + IntToStr(Pos("z", s));
})~",
     R"~(
Function Run() As String
  Dim s As String = "Hello"
  Dim d As String = s
  Dim i As String = s
  Delete d, 2, 2
  Insert "xy", i, 2
  Return Ord(s[2]) & " " & Copy(s, 2, 3) & " " & Pos("lo", s) & " " & Length(s) & " " & UpperCase(s) & " " & _
         LowerCase(s) & " [" & Trim("  x " & Chr(9)) & "] " & d & " " & i & " " & Chr(65) & " " & StrToInt("&H1F") & " " & _
         StrToIntDef("x", 7) & " " & IntToHex(255, 4) & " " & FloatToStr(1.5) & " " & StrToFloat("2.25") & " " & _
         Pos("H", s) & " " & Pos("z", s)
End Function)~",
     R"~(
function Run() {
  var s = "Hello";
  var d = s; Delete(d, 2, 2);
  var i = s; Insert('xy', i, 2);
  return Ord(s[2]) + " " + Copy(s, 2, 3) + " " + Pos("lo", s) + " " + s.length + " " + UpperCase(s) + " " +
         LowerCase(s) + " [" + Trim("  x \t") + "] " + d + " " + i + " " + Chr(65) + " " + StrToInt("$1F") + " " +
         StrToIntDef("x", 7) + " " + IntToHex(255, 4) + " " + FloatToStr(1.5) + " " + FloatToStr(StrToFloat("2.25")) +
         " " + Pos("H", s) + " " + Pos("z", s);
})~"},

    {"number routines", "2 4 -2 5 2.5 7 5 0 3 -4 TrueFalse",
     R"~(
function Run: string;
var n: Integer; a: array[2..4] of Byte;
begin
  n := 5; Inc(n, 2); Inc(n); Dec(n, 3);
  Result := IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Trunc(-2.7)) + ' ' + IntToStr(Abs(-5)) + ' ' +
            FloatToStr(Abs(-2.5)) + ' ' + IntToStr(n + 2) + ' ' + IntToStr(n) + ' ' + IntToStr(Length(a) - 3) + ' ' +
            IntToStr(Low(a) + 1) + ' ' + IntToStr(-High(a));
  if VarIsNull(Null) then Result := Result + ' True';
  if not VarIsNull(0) then Result := Result + 'False';
end;
begin end.)~",
     R"~(
string Run() {
  int n = 5; Inc(n, 2); Inc(n); Dec(n, 3);
  byte a[3];
  string r = IntToStr(Round(2.5)) + " " + IntToStr(Round(3.5)) + " " + IntToStr(Trunc(-2.7)) + " " + IntToStr(Abs(-5)) +
             " " + FloatToStr(Abs(-2.5)) + " " + IntToStr(n + 2) + " " + IntToStr(n) + " " + IntToStr(Length(a) - 3) + " " +
             IntToStr(Low(a) + 3) + " " + IntToStr(-High(a) - 2);
  if (VarIsNull(NULL)) r += " True";
  if (!VarIsNull(0)) r += "False";
  return r;
})~",
     R"~(
Function Run() As String
  Dim n As Integer = 5
  Dim a(2) As Byte
  Inc n, 2
  Inc n
  Dec n, 3
  Dim r As String = Round(2.5) & " " & Round(3.5) & " " & Trunc(-2.7) & " " & Abs(-5) & " " & Abs(-2.5) & " " & (n + 2) & _
                    " " & n & " " & (Length(a) - 3) & " " & (Low(a) + 3) & " " & (-High(a) - 2)
  If VarIsNull(Null) Then r = r & " True"
  If Not VarIsNull(0) Then r = r & "False"
  Return r
End Function)~",
     R"~(
function Run() {
  var n = 5; Inc(n, 2); Inc(n); Dec(n, 3);
  var a = new Array(3);
  var r = Round(2.5) + " " + Round(3.5) + " " + Trunc(-2.7) + " " + Abs(-5) + " " + Abs(-2.5) + " " + (n + 2) + " " + n +
          " " + (Length(a) - 3) + " " + (Low(a) + 3) + " " + (-High(a) - 2);
  if (VarIsNull(null)) r += " True";
  if (!VarIsNull(0)) r += "False";
  return r;
})~"},

    {"Format", "42|   -7|ab  |ff|FF|3.14|1.234500e+03|0.0001|%|7|005|z",
     R"~(
function Run: string;
begin
  Result := Format('%d|%5d|%-4s|%x|%X|%.2f|%e|%g|%%|%u|%03d|%s', [42, -7, 'ab', 255, 255, 3.14159, 1234.5, 0.0001, 7, 5, 'z']);
end;
begin end.)~",
     R"~(
string Run() {
  return Format("%d|%5d|%-4s|%x|%X|%.2f|%e|%g|%%|%u|%03d|%s", [42, -7, "ab", 255, 255, 3.14159, 1234.5, 0.0001, 7, 5, "z"]);
})~",
     R"~(
Function Run() As String
  Return Format("%d|%5d|%-4s|%x|%X|%.2f|%e|%g|%%|%u|%03d|%s", [42, -7, "ab", 255, 255, 3.14159, 1234.5, 0.0001, 7, 5, "z"])
End Function)~",
     R"~(
function Run() {
  return Format("%d|%5d|%-4s|%x|%X|%.2f|%e|%g|%%|%u|%03d|%s", [42, -7, "ab", 255, 255, 3.14159, 1234.5, 0.0001, 7, 5, "z"]);
})~"},

    {"string lists", "4 B Vendor=Acme 1 Acme Vendor 2 26 x,\"y z\",3 k=v 0",
     R"~(
function Run: string;
var sl: TStringList; r: string;
begin
  sl := TStringList.Create;
  sl.Add('a'); sl.Add('Vendor=Acme'); sl.Add('b');
  sl.Insert(0, 'first');
  sl.Strings[3] := 'B';
  r := IntToStr(sl.Count) + ' ' + sl[3] + ' ' + sl.Strings[2] + ' ' + IntToStr(sl.IndexOf('A')) + ' ' + sl.Values['vendor'] +
       ' ' + sl.Names[2] + ' ' + IntToStr(sl.IndexOfName('Vendor'));
  sl.Strings[3] := 'b';
  r := r + ' ' + IntToStr(Length(sl.Text));
  sl.CommaText := 'x,"y z",3';
  r := r + ' ' + sl.CommaText;
  sl.Clear;
  sl.Values['k'] := 'v';
  r := r + ' ' + sl[0];
  sl.Values['k'] := '';
  Result := r + ' ' + IntToStr(sl.Count);
  sl.Free;
end;
begin end.)~",
     R"~(
string Run() {
  TStringList *sl = new TStringList;
  sl->Add("a"); sl->Add("Vendor=Acme"); sl->Add("b");
  sl->Insert(0, "first");
  sl->Strings[3] = "B";
  string r = IntToStr(sl->Count) + " " + sl[3] + " " + sl->Strings[2] + " " + IntToStr(sl->IndexOf("A")) + " " +
             sl->Values["vendor"] + " " + sl->Names[2] + " " + IntToStr(sl->IndexOfName("Vendor"));
  sl.Strings[3] = "b";
  r += " " + IntToStr(Length(sl.Text));
  sl.CommaText = "x,\"y z\",3";
  r += " " + sl.CommaText;
  sl.Clear();
  sl.Values["k"] = "v";
  r += " " + sl[0];
  sl.Values["k"] = "";
  return r + " " + IntToStr(sl.Count);
})~",
     R"~(
Function Run() As String
  Dim sl As New TStringList
  Dim r As String
  sl.Add "a"
  sl.Add("Vendor=Acme")
  sl.Add "b"
  sl.Insert 0, "first"
  sl.Strings(3) = "B"
  r = sl.Count & " " & sl(3) & " " & sl.Strings(2) & " " & sl.IndexOf("A") & " " & sl.Values("vendor") & " " & _
      sl.Names(2) & " " & sl.IndexOfName("Vendor")
  sl.Strings(3) = "b"
  r = r & " " & Length(sl.Text)
  sl.CommaText = "x,""y z"",3"
  r = r & " " & sl.CommaText
  sl.Clear
  sl.Values("k") = "v"
  r = r & " " & sl(0)
  sl.Values("k") = ""
  Return r & " " & sl.Count
End Function)~",
     R"~(
function Run() {
  var sl = new TStringList();
  sl.Add("a"); sl.Add("Vendor=Acme"); sl.Add("b");
  sl.Insert(0, "first");
  sl.Strings[3] = "B";
  var r = sl.Count + " " + sl[3] + " " + sl.Strings[2] + " " + sl.IndexOf("A") + " " + sl.Values["vendor"] + " " +
          sl.Names[2] + " " + sl.IndexOfName("Vendor");
  sl.Strings[3] = "b";
  r += " " + IntToStr(Length(sl.Text));
  sl.CommaText = 'x,"y z",3';
  r += " " + sl.CommaText;
  sl.Clear();
  sl.Values["k"] = "v";
  r += " " + sl[0];
  sl.Values["k"] = "";
  return r + " " + sl.Count;
})~"},

    {"arrays: bounds, element types and copies", "1 3 44 7 0 15 6 1",
     R"~(
function Run: string;
var a: array[1..3] of Integer; b: array[1..3] of Integer; v: Variant; d: array of Byte;
begin
  a[1] := 1; a[2] := 2; a[3] := 3;
  b := a;
  b[1] := 7;
  v := VarArrayCreate([0, 15], varByte);
  v[0] := 300;
  SetLength(d, 6);
  Result := IntToStr(Low(a)) + ' ' + IntToStr(High(a)) + ' ' + IntToStr(v[0]) + ' ' + IntToStr(b[1]) + ' ' +
            IntToStr(VarArrayLowBound(v, 1)) + ' ' + IntToStr(VarArrayHighBound(v, 1)) + ' ' + IntToStr(Length(d)) + ' ' +
            IntToStr(a[1]);
end;
begin end.)~",
     R"~(
string Run() {
  int a[3];
  a[0] = 1; a[1] = 2; a[2] = 3;
  int b[3];
  b = a;
  b[0] = 7;
  variant v = VarArrayCreate([0, 15], varByte);
  v[0] = 300;
  byte d[];
  SetLength(d, 6);
  return IntToStr(Low(a) + 1) + " " + IntToStr(High(a) + 1) + " " + IntToStr(v[0]) + " " + IntToStr(b[0]) + " " +
         IntToStr(VarArrayLowBound(v, 1)) + " " + IntToStr(VarArrayHighBound(v, 1)) + " " + IntToStr(Length(d)) + " " +
         IntToStr(a[0]);
})~",
     R"~(
Function Run() As String
  Dim a(2) As Integer
  Dim b() As Integer
  Dim v
  Dim d() As Byte
  a(0) = 1 : a(1) = 2 : a(2) = 3
  b = a
  b(0) = 7
  v = VarArrayCreate([0, 15], varByte)
  v(0) = 300
  SetLength d, 6
  Return (Low(a) + 1) & " " & (High(a) + 1) & " " & v(0) & " " & b(0) & " " & VarArrayLowBound(v, 1) & " " & _
         VarArrayHighBound(v, 1) & " " & Length(d) & " " & a(0)
End Function)~",
     R"~(
function Run() {
  var a = [1, 2, 3];
  var b = a;
  b[0] = 7;
  var v = VarArrayCreate([0, 15], varByte);
  v[0] = 300;
  var d = [];
  SetLength(d, 6);
  return (Low(a) + 1) + " " + (High(a) + 1) + " " + v[0] + " " + b[0] + " " + VarArrayLowBound(v, 1) + " " +
         VarArrayHighBound(v, 1) + " " + d.length + " " + a[0];
})~",
     "1 3 44 7 0 15 6 7"},

    {"try, except and finally", "caught Division by zero;finally;boom;inner finally;rethrown boom;after",
     R"~(
function Run: string;
var r: string; z: Integer;
begin
  r := '';
  z := 0;
  try
    try
      r := IntToStr(1 div z);
    except
      r := 'caught ' + ExceptionMessage;
    end;
  finally
    r := r + ';finally';
  end;
  try
    raise Exception.Create('boom');
  except
    r := r + ';' + ExceptionMessage;
  end;
  try
    try
      try
        raise 'boom';
      finally
        r := r + ';inner finally';
      end;
    except
      raise;
    end;
  except
    r := r + ';rethrown ' + ExceptionMessage;
  end;
  Result := r + ';after';
end;
begin end.)~",
     R"~(
string Run() {
  string r = "";
  int z = 0;
  try {
    try { r = IntToStr(1 / z); } catch { r = "caught " + ExceptionMessage(); }
  } finally { r += ";finally"; }
  try { throw "boom"; } catch (e) { r += ";" + e; }
  try {
    try {
      try { throw "boom"; } finally { r += ";inner finally"; }
    } catch (e) { throw e; }
  } catch (...) { r += ";rethrown " + ExceptionMessage(); }
  return r + ";after";
})~",
     R"~(
Function Run() As String
  Dim r As String = ""
  Dim z As Integer = 0
  Try
    Try
      r = IntToStr(1 \ z)
    Catch
      r = "caught " & ExceptionMessage
    End Try
  Finally
    r = r & ";finally"
  End Try
  Try
    Throw "boom"
  Catch e
    r = r & ";" & e
  End Try
  Try
    Try
      Try
        Throw "boom"
      Finally
        r = r & ";inner finally"
      End Try
    Catch e
      Throw e
    End Try
  Catch
    r = r & ";rethrown " & ExceptionMessage
  End Try
  Return r & ";after"
End Function)~",
     R"~(
function Run() {
  var r = "";
  var z = 0;
  try {
    try { r = IntToStr(Trunc(1 / z)); } catch (e) { r = "caught " + e; }
  } finally { r += ";finally"; }
  try { throw new Error("boom"); } catch (e) { r += ";" + ExceptionMessage(); }
  try {
    try {
      try { throw "boom"; } finally { r += ";inner finally"; }
    } catch (e) { throw e; }
  } catch (e) { r += ";rethrown " + e; }
  return r + ";after";
})~"},

    {"frame building with a CRC-16", "01030000000AC5CD",
     R"~(
function Crc16(const frame: array of Byte; count: Integer): Word;
var i, j: Integer; crc: Word;
begin
  crc := $FFFF;
  for i := 0 to count - 1 do begin
    crc := crc xor frame[i];
    for j := 1 to 8 do
      if (crc and 1) <> 0 then crc := (crc shr 1) xor $A001 else crc := crc shr 1;
  end;
  Result := crc;
end;
function Run: string;
var f: array[0..7] of Byte; crc: Word; i: Integer;
begin
  f[0] := 1; f[1] := 3; f[2] := 0; f[3] := 0; f[4] := 0; f[5] := 10;
  crc := Crc16(f, 6);
  f[6] := crc and $FF; f[7] := crc shr 8;
  Result := '';
  for i := 0 to 7 do Result := Result + IntToHex(f[i], 2);
end;
begin end.)~",
     R"~(
unsigned short Crc16(byte frame[], int count) {
  unsigned short crc = 0xFFFF;
  for (int i = 0; i < count; i++) {
    crc ^= frame[i];
    for (int j = 0; j < 8; j++)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}
string Run() {
  byte f[8] = {1, 3, 0, 0, 0, 10};
  unsigned short crc = Crc16(f, 6);
  f[6] = crc & 0xFF; f[7] = crc >> 8;
  string r = "";
  for (int i = 0; i < 8; i++) r += IntToHex(f[i], 2);
  return r;
})~",
     R"~(
Function Crc16(frame() As Byte, count As Integer) As Word
  Dim crc As Word = &HFFFF
  Dim i As Integer, j As Integer
  For i = 0 To count - 1
    crc = crc Xor frame(i)
    For j = 1 To 8
      If (crc And 1) <> 0 Then crc = (crc >> 1) Xor &HA001 Else crc = crc >> 1
    Next j
  Next i
  Return crc
End Function
Function Run() As String
  Dim f(7) As Byte
  Dim crc As Word
  Dim i As Integer
  Dim r As String = ""
  f(0) = 1 : f(1) = 3 : f(5) = 10
  crc = Crc16(f, 6)
  f(6) = crc And &HFF
  f(7) = crc >> 8
  For i = 0 To 7
    r = r & IntToHex(f(i), 2)
  Next
  Return r
End Function)~",
     R"~(
function Crc16(frame, count) {
  var crc = 0xFFFF;
  for (var i = 0; i < count; i++) {
    crc ^= frame[i];
    for (var j = 0; j < 8; j++)
      crc = (crc & 1) ? (crc >>> 1) ^ 0xA001 : crc >>> 1;
  }
  return crc;
}
function Run() {
  var f = [1, 3, 0, 0, 0, 10];
  var crc = Crc16(f, 6);
  f[6] = crc & 0xFF; f[7] = crc >>> 8;
  var r = "";
  for (var i = 0; i < 8; i++) r += IntToHex(f[i], 2);
  return r;
})~"},

    {"sum-modulo-256 checksum as two hex digits", "08",
     R"~(
function Checksum(frame: array of Byte): string;
var i, sum: Integer;
begin
  sum := 0;
  for i := 0 to 15 do sum := (sum + frame[i]) mod 256;
  Result := IntToHex(sum, 2);
end;
function Run: string;
var f: array[0..15] of Byte; i: Integer;
begin
  for i := 0 to 15 do f[i] := i * 37 + 11;
  Result := Checksum(f);
end;
begin end.)~",
     R"~(
string Checksum(byte frame[]) {
  int sum = 0;
  for (int i = 0; i < 16; i++) sum = (sum + frame[i]) % 256;
  return IntToHex(sum, 2);
}
string Run() {
  byte f[16];
  for (int i = 0; i < 16; i++) f[i] = i * 37 + 11;
  return Checksum(f);
})~",
     R"~(
Function Checksum(frame() As Byte) As String
  Dim sum As Integer = 0
  Dim i As Integer
  For i = 0 To 15
    sum = (sum + frame(i)) Mod 256
  Next
  Return IntToHex(sum, 2)
End Function
Function Run() As String
  Dim f(15) As Byte
  Dim i As Integer
  For i = 0 To 15
    f(i) = i * 37 + 11
  Next i
  Run = Checksum(f)
End Function)~",
     R"~(
function Checksum(frame) {
  var sum = 0;
  for (var i = 0; i < 16; i++) sum = (sum + frame[i]) % 256;
  return IntToHex(sum, 2);
}
function Run() {
  var f = new Array(16);
  for (var i = 0; i < 16; i++) f[i] = Byte(i * 37 + 11);
  return Checksum(f);
})~"},

    {"byte-by-byte reply parser with global state", "246.8 1",
     R"~(
const STX = 2; ETX = 3;
var state: Integer; payload: string; sum: Integer; value: Double; frames: Integer;

function OnRx(b: Integer): Integer;
begin
  Result := -1;
  case state of
    0: if b = STX then begin state := 1; payload := ''; sum := 0; end;
    1: if b = ETX then state := 2 else begin payload := payload + Chr(b); sum := (sum + b) mod 256; end;
    2: begin
         state := 0;
         if b = sum then begin value := StrToFloat(payload); Inc(frames); Result := 0; end;
       end;
  end;
end;

function Run: string;
var reply: array[0..9] of Byte; i: Integer; s: string;
begin
  s := 'A'#2'123.4'#3;
  for i := 1 to Length(s) do reply[i - 1] := Ord(s[i]);
  reply[8] := 248; reply[9] := 2;
  for i := 0 to 9 do OnRx(reply[i]);
  Result := FloatToStr(value * 2) + ' ' + IntToStr(frames);
end;

begin
  state := 0; frames := 0;
end.)~",
     R"~(
const int STX = 2, ETX = 3;
int state = 0;
string payload;
int sum;
double value;
int frames = 0;

int OnRx(int b) {
  switch (state) {
    case 0: if (b == STX) { state = 1; payload = ""; sum = 0; } break;
    case 1: if (b == ETX) state = 2; else { payload += Chr(b); sum = (sum + b) % 256; } break;
    case 2:
      state = 0;
      if (b == sum) { value = StrToFloat(payload); frames++; return 0; }
  }
  return -1;
}

string Run() {
  string s = "A\x02" + "123.4\x03";
  byte reply[10];
  for (int i = 1; i <= Length(s); i++) reply[i - 1] = s[i];
  reply[8] = 248; reply[9] = 2;
  for (int i = 0; i < 10; i++) OnRx(reply[i]);
  return FloatToStr(value * 2) + " " + IntToStr(frames);
})~",
     R"~(
Const STX = 2, ETX = 3
Dim state As Integer = 0
Dim payload As String
Dim sum As Integer
Dim value As Double
Dim frames As Integer = 0

Function OnRx(b As Integer) As Integer
  OnRx = -1
  Select Case state
    Case 0
      If b = STX Then
        state = 1 : payload = "" : sum = 0
      End If
    Case 1
      If b = ETX Then
        state = 2
      Else
        payload = payload & Chr(b)
        sum = (sum + b) Mod 256
      End If
    Case 2
      state = 0
      If b = sum Then
        value = StrToFloat(payload)
        frames = frames + 1
        OnRx = 0
      End If
  End Select
End Function

Function Run() As String
  Dim s As String = "A" & Chr(2) & "123.4" & Chr(3)
  Dim reply(9) As Byte
  Dim i As Integer
  For i = 1 To Length(s)
    reply(i - 1) = Ord(s[i])
  Next
  reply(8) = 248 : reply(9) = 2
  For i = 0 To 9
    OnRx reply(i)
  Next
  Return FloatToStr(value * 2) & " " & frames
End Function)~",
     R"~(
var STX = 2, ETX = 3;
var state = 0, payload = "", sum = 0, value = 0, frames = 0;

function OnRx(b) {
  if (state == 0) {
    if (b == STX) { state = 1; payload = ""; sum = 0; }
  } else if (state == 1) {
    if (b == ETX) state = 2; else { payload += Chr(b); sum = (sum + b) % 256; }
  } else {
    state = 0;
    if (b == sum) { value = StrToFloat(payload); frames++; return 0; }
  }
  return -1;
}

function Run() {
  var s = "A\x02" + "123.4\x03";
  var reply = new Array(10);
  for (var i = 1; i <= Length(s); i++) reply[i - 1] = Ord(s[i]);
  reply[8] = 248; reply[9] = 2;
  for (i = 0; i < 10; i++) OnRx(reply[i]);
  return FloatToStr(value * 2) + " " + frames;
})~"},

    {"declarations, constants and defaults", "16 0||False 3 x",
     R"~(
const Size = 4 * 4; Name = 'x';
var g: Integer = 3;
function Run: string;
var i: Integer; s: string; b: Boolean;
begin
  Result := IntToStr(Size) + ' ' + IntToStr(i) + '|' + s + '|';
  if b then Result := Result + 'True' else Result := Result + 'False';
  Result := Result + ' ' + IntToStr(g) + ' ' + Name;
end;
begin end.)~",
     R"~(
const int Size = 4 * 4;
const string Name = "x";
int g = 3;
string Run() {
  int i; string s; bool b;
  string r = IntToStr(Size) + " " + IntToStr(i) + "|" + s + "|";
  if (b) r += "True"; else r += "False";
  return r + " " + IntToStr(g) + " " + Name;
})~",
     R"~(
Const Size = 4 * 4, Name = "x"
Dim g As Integer = 3
Function Run() As String
  Dim i As Integer
  Dim s As String
  Dim b As Boolean
  Run = Size & " " & i & "|" & s & "|" & b & " " & g & " " & Name
End Function)~",
     R"~(
var Size = 4 * 4, Name = "x";
var g = 3;
function Run() {
  var i = 0, s = "", b = false;
  return Size + " " + i + "|" + s + "|" + (b ? "True" : "False") + " " + g + " " + Name;
})~"},

    {"conditions: comparisons and short-circuit", "1 1 1 0 1",
     R"~(
var calls: Integer;
function Touch: Boolean;
begin
  Inc(calls); Result := True;
end;
function Run: string;
var a, b, c, d: Integer;
begin
  calls := 0;
  if (1 < 2) and (3 >= 3) and ('abc' < 'abd') then a := 1 else a := 0;
  if (False and Touch) or (1 = 1) then b := 1 else b := 0;
  if not (2 <> 2) then c := 1 else c := 0;
  if True or Touch then d := 0 else d := 1;
  Result := IntToStr(a) + ' ' + IntToStr(b) + ' ' + IntToStr(c) + ' ' + IntToStr(calls) + ' ' + IntToStr(Ord(1.5 > 1));
end;
begin end.)~",
     R"~(
int calls = 0;
bool Touch() { calls++; return true; }
string Run() {
  int a = (1 < 2 && 3 >= 3 && "abc" < "abd") ? 1 : 0;
  int b = ((false && Touch()) || 1 == 1) ? 1 : 0;
  int c = !(2 != 2) ? 1 : 0;
  int d = (true || Touch()) ? 0 : 1;
  return IntToStr(a) + " " + IntToStr(b) + " " + IntToStr(c) + " " + IntToStr(calls) + " " + IntToStr(Ord(1.5 > 1));
})~",
     R"~(
Dim calls As Integer = 0
Function Touch() As Boolean
  calls = calls + 1
  Touch = True
End Function
Function Run() As String
  Dim a As Integer = 0, b As Integer = 0, c As Integer = 0, d As Integer = 1
  If 1 < 2 And 3 >= 3 And "abc" < "abd" Then a = 1
  If (False And Touch()) Or 1 = 1 Then b = 1
  If Not (2 <> 2) Then c = 1
  If True Or Touch() Then d = 0
  Return a & " " & b & " " & c & " " & calls & " " & Ord(1.5 > 1)
End Function)~",
     R"~(
var calls = 0;
function Touch() { calls++; return true; }
function Run() {
  var a = (1 < 2 && 3 >= 3 && "abc" < "abd") ? 1 : 0;
  var b = ((false && Touch()) || 1 == 1) ? 1 : 0;
  var c = !(2 != 2) ? 1 : 0;
  var d = (true || Touch()) ? 0 : 1;
  return a + " " + b + " " + c + " " + calls + " " + Ord(1.5 > 1);
})~"},

    {"the remaining built-ins", "[ab ] [ ab] 3 0 0 True 12",
     R"~(
function Run: string;
var s: string; t1, t2: Int64;
begin
  s := 'abc';
  SetLength(s, 5);
  t1 := GetTickCount; t2 := GetTickCount;
  Result := '[' + TrimLeft('  ab ') + '] [' + TrimRight(' ab  ') + '] ' + IntToStr(Length(Copy(s, 3, 9))) + ' ' +
            IntToStr(Ord(s[5])) + ' ' + IntToStr(Pos('', s));
  if t2 >= t1 then Result := Result + ' True';
  Result := Result + ' ' + IntToStr(StrToIntDef(' 12 ', 7));
end;
begin end.)~",
     R"~(
string Run() {
  string s = "abc";
  SetLength(s, 5);
  long long t1 = GetTickCount(), t2 = GetTickCount();
  string r = "[" + TrimLeft("  ab ") + "] [" + TrimRight(" ab  ") + "] " + IntToStr(Length(Copy(s, 3, 9))) + " " +
             IntToStr(s[5]) + " " + IntToStr(Pos("", s));
  if (t2 >= t1) r += " True";
  return r + " " + IntToStr(StrToIntDef(" 12 ", 7));
})~",
     R"~(
Function Run() As String
  Dim s As String = "abc"
  Dim t1 As Int64, t2 As Int64
  SetLength s, 5
  t1 = GetTickCount
  t2 = GetTickCount()
  Run = "[" & TrimLeft("  ab ") & "] [" & TrimRight(" ab  ") & "] " & Length(Copy(s, 3, 9)) & " " & Ord(s[5]) & " " & Pos("", s)
  If t2 >= t1 Then Run = Run & " True"
  Run = Run & " " & StrToIntDef(" 12 ", 7)
End Function)~",
     R"~(
function Run() {
  var s = "abc";
  SetLength(s, 5);
  var t1 = GetTickCount(), t2 = GetTickCount();
  var r = "[" + TrimLeft("  ab ") + "] [" + TrimRight(" ab  ") + "] " + Length(Copy(s, 3, 9)) + " " + Ord(s[5]) + " " +
          Pos("", s);
  if (t2 >= t1) r += " True";
  return r + " " + StrToIntDef(" 12 ", 7);
})~"},
};

// These names select the language in CompileIn and also appear in the trace of a failure. They
// stand in the order of the sources array in the test, and JScript has to stay at index 3, because
// the test chooses the JsExpected text by that number. A further dialect would need an entry here,
// a field in TRow, an entry in sources and a higher loop limit.
const char* const dialects[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};

// The parameter is an index into rows and not the row itself, so GoogleTest shows a short number
// as the parameter of a failed test instead of the contents of a structure. The fixture holds no
// state: whatever a test needs is built inside its loop, so no test depends on one that ran
// earlier.
class DialectTable : public ::testing::TestWithParam<size_t> {};

// Every dialect of a row goes through the same steps: compile, Execute, Call of Run, comparison.
// In the reply parser row, state 0 skips the A and waits for the byte 2. The characters 1, 2, 3,
// the point and 4 then add up to 49 + 50 + 51 + 46 + 52 = 248, the byte 3 ends the payload, and
// the byte 248 matches the sum. So frames becomes 1 and value 123.4, printed doubled as 246.8. The
// final 2 only opens another frame, which stays incomplete.
TEST_P(DialectTable, EveryDialectGivesTheSameValue) {
    // The index comes from the Range at the end, which stops before std::size(rows), so it needs
    // no check here. Index 0, for example, is the row on integer widths: 65535 + 1 in a Word gives
    // 0, 0 - 1 in a Cardinal gives 4294967295, and 3000000000 * 3 stays 9000000000 because an
    // Int64 has room for it.
    const TRow& row = rows[GetParam()];
    // This array turns the four named fields into something the loop can index. Its order has to
    // follow dialects, since both are read with the same d; a mismatch would hand a Basic text to
    // the Pascal compiler, for instance. Only pointers are copied, not the scripts.
    const char* sources[] = {row.Pascal, row.Cpp, row.Basic, row.Js};
    // The limit 4 is the length of both dialects and sources and isn't derived from either, so it
    // has to be changed by hand together with them. Running the four dialects inside one test
    // keeps a behaviour together: one test name stands for one row, and the trace tells which
    // language failed.
    for (size_t d = 0; d < 4; ++d) {
        // The four dialects share the assertions below, so a failure message alone wouldn't tell
        // which script it belongs to. The trace adds, for example, "Format in BasicScript" to
        // failures reported in this pass. It is removed at the end of the loop body, so the next
        // pass starts with its own text only.
        SCOPED_TRACE(std::string(row.Name) + " in " + dialects[d]);
        // A new engine in every pass keeps one script's functions and variables away from the
        // next. The scripts reuse the same names, such as Run, and the parser row counts in a
        // script-level variable: frames has to be 1 in each dialect, which wouldn't be certain if
        // a count could carry over. The engine has to outlive the Execute and Call below, because
        // both use the script compiled into it.
        QVScriptEngine engine;
        // A script that doesn't compile can't be run, so the assertion leaves the test at once.
        // The dialects after it in the list aren't tried for this row, and their state remains
        // unknown until the first failure is solved. Tests for other rows still run.
        ASSERT_TRUE(CompileIn(engine, dialects[d], sources[d]));
        // Execute comes before Run because some scripts prepare script-level variables that Run
        // depends on. The declarations row starts g at 3 and prints it, and the Pascal parser
        // script sets state and frames in its main block. Keep this order, and use the same engine
        // for both calls, so that Run finds these values in place.
        const QVScriptResult main = engine.Execute();
        // The result is checked before Run is called, since a failure here would leave Run working
        // with variables that were not fully prepared. The script's own message and position are
        // added to the output, as the assertion by itself would only report that Ok was false.
        ASSERT_TRUE(main.Ok) << main.Error.Message << " at " << main.Error.Position();
        // The function is looked up by name and gets no arguments, so each script has to declare
        // Run without parameters and return its text. Helper functions such as Fact, Classify or
        // Crc16 are called from inside the script and don't concern the test. In the CRC row Run
        // appends the low byte first: the frame 01 03 00 00 00 0A has the CRC CDC5 and so ends in
        // C5CD.
        const QVScriptResult run = engine.Call("Run");
        // Errors that a script catches itself must not surface here. In the try row the division
        // by zero is caught, then its finally part runs, then a boom is raised and caught. A
        // second boom passes through the inner finally before it is caught, raised again and
        // caught outside, which gives the order "inner finally;rethrown boom;after". Run then
        // returns normally, so Ok has to be true. An error that leaves Run ends the test with its
        // message and position.
        ASSERT_TRUE(run.Ok) << run.Error.Message << " at " << run.Error.Position();
        // The separate text is used only when both conditions hold: the dialect is JScript, at
        // index 3, and the row provides one. A row without it falls back to Expected, so JScript
        // is normally held to the same result as the other three.
        const char* expected = (d == 3 && row.JsExpected) ? row.JsExpected : row.Expected;
        // A wrong value doesn't stop the loop, so one run shows all the dialects that disagree.
        // Some expected numbers can be checked by hand. The checksum adds i * 37 + 11 for i from 0
        // to 15, which is 4440 + 176 = 4616, and 4616 mod 256 is 8, written as 08. The list text
        // has 5 + 1 + 11 + 1 = 18 characters and four line ends of two characters each, so its
        // length is 26. Round(2.5) is 2 and Round(3.5) is 4, as halves go to the even number.
        EXPECT_EQ(run.Value.ToText(), expected);
    }
}

// Range leaves out its end value, so the indexes run from 0 to the last row, and a row added to
// the table becomes a test without any change here. The start is written as size_t(0) because
// Range takes one type for both ends and std::size returns a size_t; a plain 0 would be an int and
// wouldn't compile. The function passed last builds a readable name for each index, where
// GoogleTest would otherwise use the bare number.
INSTANTIATE_TEST_SUITE_P(Rows, DialectTable, ::testing::Range(size_t(0), std::size(rows)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, while the row names contain spaces, commas,
                             // slashes, colons and hyphens. The name is therefore rebuilt one
                             // character at a time instead of being passed on.
                             std::string name;
                             // The loop stops at the terminating zero and puts out one character
                             // for each one it reads, so the length stays the same: "if, else and
                             // case/switch/select" becomes if__else_and_case_switch_select, with
                             // two underscores for the comma and the space. The cast to unsigned
                             // char is needed because std::isalnum is undefined for negative
                             // values, which a plain char can hold for characters outside ASCII.
                             for (const char* c = rows[info.param].Name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             // The result follows the last slash of the full test name, as in
                             // Rows/DialectTable.EveryDialectGivesTheSameValue/division_and_modulo,
                             // so a single row can be picked with a test filter. Renaming a row
                             // changes that name, and filters that use it have to follow.
                             return name;
                         });

} // namespace
