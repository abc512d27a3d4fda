/*
 * Implements the built-in functions and constants that scripts use by name: text and number
 * conversion, formatting, string editing, arrays and a clock. A caller looks up a table row by
 * upper-case name, and the function in that row reads its arguments by index from TBuiltinArgs.
 * Results are returned as values, but routines such as Insert or Inc write the new value back into
 * an argument and return an empty one. The functions index their arguments without checking the
 * count, so the counts in the table must be respected before a call. Unusable arguments end in
 * Fail, and functions that can build large results charge the size to the script context.
 */
#include "SeBuiltins.h"

#include <chrono>
#include <cmath>

#include "QVFormat.h"
#include "SeNumText.h"
#include "SeOps.h"

namespace se {

namespace {

using TArgs = TBuiltinArgs;

// Floats and booleans are converted, but text is refused even when it holds digits, so a script
// must call StrToInt itself. Messages count arguments from 1 while n counts from 0.
int64_t IntArg(TArgs& a, size_t n) {
    const QVScriptValue& v = a.Args[n];
    if (v.IsInt())
        return v.Int();
    if (v.IsFloat() || v.IsBool())
        return Coerce(QVVar::Int64, v).Int();
    Fail(std::string("Integer expected as argument ") + std::to_string(n + 1) + ", not " + KindNameOf(v));
}

double NumberArg(TArgs& a, size_t n) {
    const QVScriptValue& v = a.Args[n];
    if (v.IsNumber())
        return v.Number();
    Fail(std::string("Number expected as argument ") + std::to_string(n + 1) + ", not " + KindNameOf(v));
}

// The reference points into the argument. Delete and Insert therefore copy the text they edit
// before they replace that argument.
const std::string& TextArg(TArgs& a, size_t n) {
    const QVScriptValue& v = a.Args[n];
    if (!v.IsText())
        Fail(std::string("Text expected as argument ") + std::to_string(n + 1) + ", not " + KindNameOf(v));
    return v.Text();
}

QVScriptValue Text(std::string text) {
    return QVScriptValue(std::string_view(text));
}

int64_t RoundedInt(double x, const char* what) {
    // The upper limit is exclusive because 2^63 is exact as a double, while the largest int64 is
    // not. The condition is written as a negation so that NaN, which fails both comparisons, is
    // refused too. Casting such values to int64_t would be undefined.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        Fail(std::string(what) + ": value out of the integer range");
    return int64_t(x);
}

// --- texts ---

QVScriptValue IntToStr(TArgs& a) {
    return Text(std::to_string(IntArg(a, 0)));
}

QVScriptValue StrToInt(TArgs& a) {
    const std::string& s = TextArg(a, 0);
    if (auto v = SeNumText::ParseInt(s))
        return QVScriptValue(*v);
    Fail("'" + s + "' is not a valid integer value");
}

// The second argument is read only when the first is not text or does not parse, so
// StrToIntDef('abc', 7) gives 7. A default of the wrong type goes unnoticed as long as it is not
// needed.
QVScriptValue StrToIntDef(TArgs& a) {
    const QVScriptValue& v = a.Args[0];
    if (v.IsText())
        if (auto n = SeNumText::ParseInt(v.Text()))
            return QVScriptValue(*n);
    return QVScriptValue(IntArg(a, 1));
}

QVScriptValue IntToHex(TArgs& a) {
    const int64_t digits = a.Count > 1 ? IntArg(a, 1) : 1;
    // The digit count comes from the script and decides how long the text gets, so it is charged
    // before the text is built.
    a.Ctx.ChargeText(digits, a.Pos);
    return Text(SeNumText::IntToHex(IntArg(a, 0), int(std::max<int64_t>(digits, 0))));
}

QVScriptValue FloatToStr(TArgs& a) {
    return Text(SeNumText::FloatToText(NumberArg(a, 0)));
}

QVScriptValue StrToFloat(TArgs& a) {
    const std::string& s = TextArg(a, 0);
    if (auto v = SeNumText::ParseFloat(s))
        return QVScriptValue(*v);
    Fail("'" + s + "' is not a valid floating point value");
}

// One conversion of a format text: checked against its argument, then rendered by the common
// library's formatter.
class TFormatCheck {
public:
    TFormatCheck(std::string_view format, const QVScriptArray* args) : format(format), args(args) {}

    // Walks the format once and returns the arguments in the order the conversions use them. For
    // '%-5.2f' it skips the '-', reads 5 as width and 2 as precision, then takes one argument for
    // 'f'. '%*d' takes two: the width, then the value. Arguments left over at the end are ignored.
    std::vector<QVFormatArg> Check() {
        std::vector<QVFormatArg> out;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%')
                continue;
            const size_t start = i++;
            // For '%%' the index already stands on the second sign, and the loop's own step moves
            // past it. No argument is taken.
            if (i < format.size() && format[i] == '%')
                continue;
            while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
                ++i;
            Number(i, out, start);
            if (i < format.size() && format[i] == '.') {
                ++i;
                Number(i, out, start);
            }
            // A format that ends inside a conversion, such as '50%', has no conversion letter to
            // read and is refused.
            if (i >= format.size())
                Invalid(start, i);
            out.push_back(Argument(format[i], start, i));
        }
        return out;
    }

private:
    std::string_view format;
    const QVScriptArray* args;
    size_t next = 0;

    [[noreturn]] void Invalid(size_t start, size_t end) const {
        Fail("Format '" + std::string(format.substr(start, end - start + 1)) +
             "' invalid or incompatible with argument");
    }

    // Arguments are handed out strictly in order. A null args, from a call with an empty value for
    // the list, counts as having none.
    const QVScriptValue& Take(size_t start, size_t end) {
        if (!args || next >= args->Items.size())
            Fail("Format '" + std::string(format.substr(start, end - start + 1)) + "': not enough arguments");
        return args->Items[next++];
    }

    void Number(size_t& i, std::vector<QVFormatArg>& out, size_t start) {
        if (i < format.size() && format[i] == '*') {
            const QVScriptValue& v = Take(start, i);
            // A width or precision given by an argument must be an integer from -4096 to 4096. One
            // written in the format may have four digits at most, so '%12345d' fails at the fifth.
            // Both limits keep the padding bounded.
            if (!v.IsInt() || v.Int() > 4096 || v.Int() < -4096)
                Invalid(start, i);
            out.emplace_back(int(v.Int()));
            ++i;
            return;
        }
        size_t digits = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            ++i;
            if (++digits > 4)
                Invalid(start, i);
        }
    }

    QVFormatArg Argument(char conversion, size_t start, size_t end) {
        const QVScriptValue& v = Take(start, end);
        switch (conversion) {
        case 'd':
        case 'u':
        case 'x':
        case 'X':
            if (!v.IsInt())
                Invalid(start, end);
            // Negative values that fit 32 bits are passed as int32_t and the rest as 64-bit: -1
            // goes as int32_t, -3000000000 does not.
            if (v.Int() < 0 && v.Int() >= INT32_MIN)
                return QVFormatArg(int32_t(v.Int()));
            return QVFormatArg(v.Int());
        case 'f':
        case 'e':
        case 'g':
        case 'E':
        case 'G':
            if (!v.IsNumber())
                Invalid(start, end);
            return QVFormatArg(v.Number());
        case 's':
            if (!v.IsText())
                Invalid(start, end);
            return QVFormatArg(v.Text());
        default:
            Invalid(start, end);
        }
    }
};

QVScriptValue Format(TArgs& a) {
    const std::string& format = TextArg(a, 0);
    const QVScriptValue& list = a.Args[1];
    if (!list.IsArray() && !list.IsEmpty())
        Fail("Format: an array of arguments expected, not " + std::string(KindNameOf(list)));
    std::vector<QVFormatArg> args = TFormatCheck(format, list.Array()).Check();
    std::string out = QVFormatSafe(format, args);
    // The length is known only after rendering, so the charge comes here, before the text becomes
    // a script value.
    a.Ctx.ChargeText(int64_t(out.size()), a.Pos);
    return Text(std::move(out));
}

// Positions count from 1 and an index below 1 is raised to 1 without shortening the count. For
// 'hello', index 4 and count 10, n is min(10, 5 - 4 + 1) = 2 and the result is 'lo'. Limiting the
// count this way avoids adding index and count, which could overflow.
QVScriptValue Copy(TArgs& a) {
    const std::string& s = TextArg(a, 0);
    int64_t index = std::max<int64_t>(IntArg(a, 1), 1);
    const int64_t count = a.Count > 2 ? IntArg(a, 2) : INT64_MAX;
    if (index > int64_t(s.size()) || count <= 0)
        return Text({});
    const int64_t n = std::min<int64_t>(count, int64_t(s.size()) - index + 1);
    return QVScriptValue(std::string_view(s).substr(size_t(index - 1), size_t(n)));
}

QVScriptValue Pos(TArgs& a) {
    const std::string& sub = TextArg(a, 0);
    const std::string& s = TextArg(a, 1);
    // Without this test an empty sub would be found at offset 0 and reported as position 1. Here 0
    // means not found.
    if (sub.empty())
        return QVScriptValue(int64_t(0));
    const size_t at = s.find(sub);
    return QVScriptValue(at == std::string::npos ? int64_t(0) : int64_t(at + 1));
}

// Text is measured in bytes, so a character stored in several bytes counts several times. An array
// gives its number of items, not its high bound.
QVScriptValue Length(TArgs& a) {
    const QVScriptValue& v = a.Args[0];
    if (v.IsText())
        return QVScriptValue(int64_t(v.Text().size()));
    if (const QVScriptArray* arr = v.Array())
        return QVScriptValue(int64_t(arr->Items.size()));
    Fail(std::string("Length: text or array expected, not ") + KindNameOf(v));
}

QVScriptValue SetLength(TArgs& a) {
    const int64_t n = IntArg(a, 1);
    if (n < 0)
        Fail("SetLength: negative length");
    QVScriptValue& v = a.Args[0];
    // An empty variable is treated as text. Text is cut or padded with zero bytes, and an array is
    // cut or filled with the default of its element type. Both are charged before they are
    // resized.
    if (v.IsText() || v.IsEmpty()) {
        a.Ctx.ChargeText(n, a.Pos);
        std::string s = v.Text();
        s.resize(size_t(n), '\0');
        v = QVScriptValue(s);
        return {};
    }
    if (QVScriptArray* arr = v.MutableArray(a.Dialect != TDialect::JScript)) {
        a.Ctx.ChargeItems(n, a.Pos);
        arr->Items.resize(size_t(n), TType::Scalar(arr->ElementVar).Default());
        return {};
    }
    Fail(std::string("SetLength: text or array expected, not ") + KindNameOf(v));
}

QVScriptValue Delete(TArgs& a) {
    std::string s = TextArg(a, 0);
    const int64_t index = IntArg(a, 1), count = IntArg(a, 2);
    // A start outside the text or a count below 1 changes nothing and is no error. Deleting 2 from
    // position 3 of 'abcdef' leaves 'abef'.
    if (index >= 1 && index <= int64_t(s.size()) && count > 0)
        s.erase(size_t(index - 1), size_t(std::min<int64_t>(count, int64_t(s.size()) - index + 1)));
    a.Args[0] = Text(std::move(s));
    return {};
}

QVScriptValue Insert(TArgs& a) {
    const std::string& sub = TextArg(a, 0);
    std::string s = TextArg(a, 1);
    // The index is forced into 1 to size + 1, and size + 1 appends: inserting 'X' into 'abc' at 10
    // gives 'abcX'.
    const int64_t index = std::clamp<int64_t>(IntArg(a, 2), 1, int64_t(s.size()) + 1);
    a.Ctx.ChargeText(int64_t(s.size() + sub.size()), a.Pos);
    s.insert(size_t(index - 1), sub);
    a.Args[1] = Text(std::move(s));
    return {};
}

QVScriptValue Chr(TArgs& a) {
    const int64_t n = IntArg(a, 0);
    if (n < 0 || n > 255)
        Fail("Chr: " + std::to_string(n) + " is not a byte value 0..255");
    const char c = char(n);
    // The explicit length of 1 keeps Chr(0) as a text of one zero byte; read as a C string it
    // would be empty.
    return QVScriptValue(std::string_view(&c, 1));
}

QVScriptValue Ord(TArgs& a) {
    const QVScriptValue& v = a.Args[0];
    if (v.IsText()) {
        if (v.Text().empty())
            Fail("Ord: empty text");
        // The cast gives bytes above 127 as 128 to 255; a signed char would make them negative.
        return QVScriptValue(int64_t(static_cast<unsigned char>(v.Text()[0])));
    }
    if (v.IsBool())
        return QVScriptValue(int64_t(v.Bool()));
    return QVScriptValue(IntArg(a, 0));
}

QVScriptValue TrimSides(TArgs& a, bool left, bool right) {
    std::string_view s = TextArg(a, 0);
    // Removes every byte up to the space, so tabs, line breaks and other control characters go
    // too. The cast to unsigned matters: bytes above 127 would be negative as signed char and
    // would be trimmed as well.
    while (left && !s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (right && !s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return QVScriptValue(s);
}
QVScriptValue Trim(TArgs& a) {
    return TrimSides(a, true, true);
}
QVScriptValue TrimLeft(TArgs& a) {
    return TrimSides(a, true, false);
}
QVScriptValue TrimRight(TArgs& a) {
    return TrimSides(a, false, true);
}

QVScriptValue UpperCase(TArgs& a) {
    return Text(Upper(TextArg(a, 0)));
}
QVScriptValue LowerCase(TArgs& a) {
    std::string s = TextArg(a, 0);
    // Only A to Z change; other bytes, including those of multi-byte characters, stay as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return Text(std::move(s));
}

// --- numbers ---

QVScriptValue Step(TArgs& a, int sign) {
    const int64_t by = a.Count > 1 ? IntArg(a, 1) : 1;
    if (!a.Args[0].IsInt())
        Fail(std::string(sign > 0 ? "Inc" : "Dec") + ": integer variable expected, not " +
             KindNameOf(a.Args[0]));
    // The sum is formed in unsigned arithmetic, so going past the largest integer wraps around; a
    // signed overflow would be undefined.
    a.Args[0] = QVScriptValue(int64_t(uint64_t(a.Args[0].Int()) + uint64_t(sign > 0 ? by : -by)));
    return {};
}
QVScriptValue Inc(TArgs& a) {
    return Step(a, 1);
}
QVScriptValue Dec(TArgs& a) {
    return Step(a, -1);
}

QVScriptValue Bound(TArgs& a, bool high) {
    const QVScriptValue& v = a.Args[0];
    if (const QVScriptArray* arr = v.Array())
        return QVScriptValue(high ? arr->High() : arr->Low);
    // Text has bounds 1 to its length, so empty text gives High 0 below Low 1 and a loop from Low
    // to High does not run.
    if (v.IsText())
        return QVScriptValue(high ? int64_t(v.Text().size()) : int64_t(1));
    Fail(std::string(high ? "High" : "Low") + ": array or text expected, not " + KindNameOf(v));
}
QVScriptValue High(TArgs& a) {
    return Bound(a, true);
}
QVScriptValue Low(TArgs& a) {
    return Bound(a, false);
}

QVScriptValue Round(TArgs& a) {
    // Integers are returned unchanged, because a trip through double would lose digits above 2^53.
    // For floats, nearbyint follows the current rounding mode, by default halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    if (a.Args[0].IsInt())
        return a.Args[0];
    return QVScriptValue(RoundedInt(std::nearbyint(NumberArg(a, 0)), "Round"));
}
QVScriptValue Trunc(TArgs& a) {
    if (a.Args[0].IsInt())
        return a.Args[0];
    return QVScriptValue(RoundedInt(std::trunc(NumberArg(a, 0)), "Trunc"));
}
QVScriptValue Abs(TArgs& a) {
    const QVScriptValue& v = a.Args[0];
    // Negating in unsigned arithmetic avoids overflow for the lowest integer, which has no
    // positive counterpart and comes back unchanged.
    if (v.IsInt())
        return QVScriptValue(v.Int() < 0 ? int64_t(0 - uint64_t(v.Int())) : v.Int());
    return QVScriptValue(std::fabs(NumberArg(a, 0)));
}

// --- variants and arrays ---

bool KnownVar(int64_t var) {
    return IsIntegerVar(int(var)) || var == QVVar::Single || var == QVVar::Double || var == QVVar::Boolean ||
           var == QVVar::Variant || var == QVVar::String;
}

QVScriptValue VarArrayCreate(TArgs& a) {
    const QVScriptArray* bounds = a.Args[0].Array();
    if (!bounds || bounds->Items.size() != 2 || !bounds->Items[0].IsInt() || !bounds->Items[1].IsInt())
        Fail("VarArrayCreate: bounds [low, high] expected (one dimension)");
    const int64_t low = bounds->Items[0].Int(), high = bounds->Items[1].Int();
    const int64_t var = IntArg(a, 1);
    if (!KnownVar(var))
        Fail("VarArrayCreate: unsupported element type " + std::to_string(var));
    // A high bound one below the low one is allowed and makes an empty array: [1, 0] gives 0
    // items, [0, 4] gives 5.
    if (high < low - 1 || (low < 0 && high > INT64_MAX + low))
        Fail("VarArrayCreate: bounds out of order");
    a.Ctx.ChargeItems(high - low + 1, a.Pos);
    std::vector<QVScriptValue> items(size_t(high - low + 1), TType::Scalar(int(var)).Default());
    return QVScriptValue::MakeArray(low, std::move(items), int(var));
}

const QVScriptArray& ArrayDim(TArgs& a, const char* name) {
    const QVScriptArray* arr = a.Args[0].Array();
    if (!arr)
        Fail(std::string(name) + ": array expected, not " + KindNameOf(a.Args[0]));
    // Arrays have one dimension, so 1 is the only number accepted.
    if (IntArg(a, 1) != 1)
        Fail(std::string(name) + ": dimension out of range");
    return *arr;
}
QVScriptValue VarArrayHighBound(TArgs& a) {
    return QVScriptValue(ArrayDim(a, "VarArrayHighBound").High());
}
QVScriptValue VarArrayLowBound(TArgs& a) {
    return QVScriptValue(ArrayDim(a, "VarArrayLowBound").Low);
}
QVScriptValue VarIsNull(TArgs& a) {
    return QVScriptValue(a.Args[0].IsNull());
}

QVScriptValue ExceptionMessage(TArgs& a) {
    // The last entry belongs to the innermost error being handled. Outside a handler the list is
    // empty and so is the text.
    return Text(a.Ctx.Handling.empty() ? std::string() : a.Ctx.Handling.back()->Message);
}

QVScriptValue GetTickCount(TArgs&) {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed, but its starting point is
    // arbitrary, so only differences between two calls mean something.
    return QVScriptValue(
        int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
}

// After the name come the lowest and highest number of arguments. The third number is the
// position, counted from 1, of the argument the function rewrites, or 0 for none: Insert has 2 and
// writes Args[1]. Keep these numbers in step with the function when changing either.
const TBuiltin builtins[] = {
    {"INTTOSTR", 1, 1, 0, IntToStr},
    {"STRTOINT", 1, 1, 0, StrToInt},
    {"STRTOINTDEF", 2, 2, 0, StrToIntDef},
    {"INTTOHEX", 2, 2, 0, IntToHex},
    {"FLOATTOSTR", 1, 1, 0, FloatToStr},
    {"STRTOFLOAT", 1, 1, 0, StrToFloat},
    {"FORMAT", 2, 2, 0, Format},
    {"COPY", 3, 3, 0, Copy},
    {"POS", 2, 2, 0, Pos},
    {"LENGTH", 1, 1, 0, Length},
    {"SETLENGTH", 2, 2, 1, SetLength},
    {"DELETE", 3, 3, 1, Delete},
    {"INSERT", 3, 3, 2, Insert},
    {"CHR", 1, 1, 0, Chr},
    {"ORD", 1, 1, 0, Ord},
    {"TRIM", 1, 1, 0, Trim},
    {"TRIMLEFT", 1, 1, 0, TrimLeft},
    {"TRIMRIGHT", 1, 1, 0, TrimRight},
    {"UPPERCASE", 1, 1, 0, UpperCase},
    {"LOWERCASE", 1, 1, 0, LowerCase},
    {"INC", 1, 2, 1, Inc},
    {"DEC", 1, 2, 1, Dec},
    {"HIGH", 1, 1, 0, High},
    {"LOW", 1, 1, 0, Low},
    {"ROUND", 1, 1, 0, Round},
    {"TRUNC", 1, 1, 0, Trunc},
    {"ABS", 1, 1, 0, Abs},
    {"VARARRAYCREATE", 2, 2, 0, VarArrayCreate},
    {"VARARRAYHIGHBOUND", 2, 2, 0, VarArrayHighBound},
    {"VARARRAYLOWBOUND", 2, 2, 0, VarArrayLowBound},
    {"VARISNULL", 1, 1, 0, VarIsNull},
    {"EXCEPTIONMESSAGE", 0, 0, 0, ExceptionMessage},
    {"GETTICKCOUNT", 0, 0, 0, GetTickCount},
};

struct TConstant {
    const char* Name;
    int Value; // a QVVar code; TRUE, FALSE and NULL are special
};

const TConstant constants[] = {
    {"VAREMPTY", QVVar::Empty},     {"VARNULL", QVVar::Null},       {"VARSMALLINT", QVVar::SmallInt},
    {"VARINTEGER", QVVar::Integer}, {"VARSINGLE", QVVar::Single},   {"VARDOUBLE", QVVar::Double},
    {"VARBOOLEAN", QVVar::Boolean}, {"VARVARIANT", QVVar::Variant}, {"VARSHORTINT", QVVar::ShortInt},
    {"VARBYTE", QVVar::Byte},       {"VARWORD", QVVar::Word},       {"VARLONGWORD", QVVar::LongWord},
    {"VARINT64", QVVar::Int64},     {"VARUINT64", QVVar::UInt64},   {"VARSTRING", QVVar::String},
};

} // namespace

// The match is exact, so the name must already be in upper case. The result points into the static
// table and stays valid for the whole run; an unknown name gives null.
const TBuiltin* FindBuiltin(const std::string& upperName) {
    for (const auto& b : builtins)
        if (upperName == b.Name)
            return &b;
    return nullptr;
}

// TRUE, FALSE and NULL are handled first because they are not integer codes like the table
// entries. When the name is unknown, value is left untouched.
bool FindBuiltinConstant(const std::string& upperName, QVScriptValue& value) {
    if (upperName == "TRUE" || upperName == "FALSE") {
        value = QVScriptValue(upperName == "TRUE");
        return true;
    }
    if (upperName == "NULL") {
        value = QVScriptValue::Null();
        return true;
    }
    for (const auto& c : constants) {
        if (upperName == c.Name) {
            value = QVScriptValue(int64_t(c.Value));
            return true;
        }
    }
    return false;
}

// Lists the functions in table order and in upper case; the constants are not included.
std::vector<std::string> BuiltinNames() {
    std::vector<std::string> names;
    for (const auto& b : builtins)
        names.emplace_back(b.Name);
    return names;
}

} // namespace se
