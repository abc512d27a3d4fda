/*
 * Turns a parameter index into the unit's group, value, I/O record, working row or shown entry,
 * and formats and parses the numbers that rules carry. The lookups walk lists that the unit owns
 * and has to link in before an engine runs. Most of them answer null or -1 when nothing matches,
 * while ParamValue throws EActionRule, so its callers may use the result unchecked. The text and
 * number helpers are static and share no state.
 */
#include "ClsActionBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ClsDeviceBase.h"
#include "ClsPropValue.h"
#include "QVFormat.h"

__TParamValues* TActionBase::FindItem(int index) const {
    if (!Groups || !Model)
        return nullptr;
    // RowIndex already includes the row base, so the index is shifted before comparing: with a
    // base of 3, index 4 looks for row 7.
    const int row = index + Model->RowBase;
    for (__TParamValues* g : *Groups) {
        if (!g->Param)
            continue;
        if (g->Param->RowIndex == row)
            return g;
        // The groups are sorted by row, so a higher row proves the wanted one is absent. An
        // unsorted list would make this miss groups.
        if (g->Param->RowIndex > row)
            break;
    }
    return nullptr;
}

TIOList* TActionBase::FindIOList(const __TParamValues* group) const {
    return group ? FindIOList(&group->Value) : nullptr;
}

TIOList* TActionBase::FindIOList(const TParamValue* value) const {
    if (!value || !IOList || !IOAccess.Value)
        return nullptr;
    // The match is by address, not by content, so two values holding the same number are never
    // confused. A copy of a value finds nothing.
    for (TIOList* io : *IOList)
        if (IOAccess.Value(io) == value)
            return io;
    return nullptr;
}

void TActionBase::SetIOListUnit(const TParamValue* value, const std::string& text) {
    if (TIOList* io = FindIOList(value); io && IOAccess.SetUnit)
        IOAccess.SetUnit(io, text);
}

TParamValue* TActionBase::ParamValue(int index, int block) const {
    if (Values) {
        // The unit keeps its values in parameter order; the parameter each carries decides.
        if (index >= 0 && index < Values->count) {
            // Position index is only a first guess. A list-group parameter has one value per
            // block, which shifts the later ones: if parameter 0 has three blocks, parameter 1
            // starts at position 3 and the scan below finds it.
            TParamValue* v = (*Values)[index];
            if (v && v->Param && v->Param->ParamIndex == index && (block < 0 || v->ListPos == block))
                return v;
        }
        for (TParamValue* v : *Values)
            if (v && v->Param && v->Param->ParamIndex == index && (block < 0 || v->ListPos == block))
                return v;
    }
    throw EActionRule("the unit has no value of parameter " + std::to_string(index) +
                      (block >= 0 ? ", block " + std::to_string(block) : std::string()));
}

TParamValue* TActionBase::GroupValue(__TParamValues& group, int block) {
    // A plain group ignores block, so -1 is fine there, but a list-group row needs a real block
    // number.
    return group.ListGroup ? group.Values[block] : &group.Value;
}

std::vector<TParamValue*> TActionBase::GroupValues(__TParamValues& group) {
    if (!group.ListGroup)
        return {&group.Value};
    return std::vector<TParamValue*>(group.Values.begin(), group.Values.end());
}

TPropValue* TActionBase::WorkRow(int index) const {
    if (!Model)
        return nullptr;
    const int row = Model->RowBase + index;
    return row >= 0 && row < Model->WorkRows.count ? Model->WorkRows[row] : nullptr;
}

int TActionBase::ShownKey(int index, int block) const {
    const TTList<TParamUI>& ui = Model->ShownList.UI;
    // An entry with a negative OwnerIndex belongs to no single block and matches whichever block
    // is asked for. Model must be set before this call.
    for (int k = 0; k < ui.count; ++k)
        if (ui[k].ParamIndex == index && (block < 0 || ui[k].OwnerIndex < 0 || ui[k].OwnerIndex == block))
            return k;
    return -1;
}

namespace {

// Length of the conversion that starts at format[i] (the '%'), 0 when it is incomplete; sets
// conversion to its letter and star when a '*' takes an argument.
size_t ConversionLength(std::string_view f, size_t i, char& conversion, bool& star) {
    // The parts are skipped in printf order: flags, width, precision, size, letter. For "%-5d" at
    // i = 0, k stops at 3 on the 'd' and the length is 4.
    size_t k = i + 1;
    const auto skip = [&](std::string_view set) {
        while (k < f.size() && set.find(f[k]) != std::string_view::npos)
            ++k;
    };
    skip("-+ #0");
    star = k < f.size() && f[k] == '*';
    skip("*0123456789");
    if (k < f.size() && f[k] == '.') {
        ++k;
        star = star || (k < f.size() && f[k] == '*');
        skip("*0123456789");
    }
    // k never passes f.size(), so substr cannot throw here; at the end it yields an empty view.
    if (f.substr(k, 3) == "I32" || f.substr(k, 3) == "I64")
        k += 3;
    skip("hlLqjzt");
    if (k >= f.size())
        return 0;
    conversion = f[k];
    return k - i + 1;
}

} // namespace

bool TActionBase::HasOneIntConversion(std::string_view f) {
    int conversions = 0;
    bool integer = false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        // "%%" prints a percent sign and takes no argument, so both characters are stepped over.
        // "%d%%" therefore still counts as one conversion.
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        char c = 0;
        bool star = false;
        const size_t n = ConversionLength(f, i, c, star);
        // A '*' would take an extra argument, and FormatText passes only one.
        if (n == 0 || star)
            return false;
        ++conversions;
        integer = std::string_view("diouxXc").find(c) != std::string_view::npos;
        // The loop's own increment adds the last step, so the scan resumes just after the
        // conversion letter.
        i += n - 1;
    }
    return conversions == 1 && integer;
}

std::string TActionBase::FormatText(std::string_view format, int32_t arg) {
    // A format without any conversion is refused too, so a plain text comes back empty.
    if (!HasOneIntConversion(format))
        return std::string();
    std::string text = QVFormatSafe(format, arg);
    if (text.size() > 4095)
        text.resize(4095);
    return text;
}

std::string TActionBase::FormatDecimal(const std::string& pattern, int32_t number) {
    static const char* const Tail[] = {".%01d%s", ".%02d%s", ".%03d%s"};
    static const char* const Head[] = {"%01d%s", "%02d%s", "%03d%s"};
    static const int32_t Scale[] = {10, 100, 1000};
    std::string result;
    std::string rest = pattern;
    // Groups are peeled off from the right, and only their lengths matter. For 00.00 and 5678, 78
    // gives ".78", 56 remains, and the head makes "56.78". A group that is empty or longer than
    // three digits is dropped without dividing the number.
    for (size_t p = rest.rfind('.'); p != std::string::npos; p = rest.rfind('.')) {
        const size_t n = rest.size() - p - 1;
        if (n >= 1 && n <= 3) {
            result = QVFormat(Tail[n - 1], number % Scale[n - 1], result.c_str());
            number /= Scale[n - 1];
        }
        rest.resize(p);
    }
    const size_t m = rest.size();
    if (m == 0)
        return result;
    // The leading group takes all that is left, so its length is a minimum width: 12345 with 00.00
    // gives "123.45". More than three leading digits give the empty text.
    return m <= 3 ? QVFormat(Head[m - 1], number, result.c_str()) : std::string();
}

bool TActionBase::Contains(const std::vector<int64_t>& items, int64_t value) {
    return std::find(items.begin(), items.end(), value) != items.end();
}

double TActionBase::ToFloat(std::string_view text) {
    const std::string s(text);
    const char* begin = s.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    char* end = nullptr;
    const double v = *begin ? std::strtod(begin, &end) : 0;
    if (!*begin || !end)
        throw EActionRule("'" + s + "' is not a valid floating point value");
    while (*end == ' ' || *end == '\t')
        ++end;
    // Text left after the number is refused, which also catches input where strtod converted
    // nothing, such as "abc". The finite test refuses "inf", "nan" and overflow such as 1e999.
    if (*end || !std::isfinite(v))
        throw EActionRule("'" + s + "' is not a valid floating point value");
    return v;
}

int64_t TActionBase::Trunc(double value) {
    if (std::isnan(value))
        return 0;
    // Casting a double outside the int64_t range is undefined, so the limits are tested first. The
    // largest int64_t has no exact double, hence 2^63 with >=.
    constexpr double limit = 9.2233720368547748e18; // 2^63
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

double TActionBase::Pow10(int n) {
    return std::pow(10.0, n < 0 ? 0 : n > MaxDecimals ? MaxDecimals : n);
}
