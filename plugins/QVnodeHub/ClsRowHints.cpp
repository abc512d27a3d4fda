/*
 * Turns a parameter and its current value into the short texts that a grid row and a parameter
 * table show. RangeOf picks one range source in a fixed order and returns it as numbers or as
 * ready texts; Caption then joins that result into one line and formats numbers through Fixed. The
 * remaining functions search a model's rows or a parameter's rules, or fill a single table cell.
 * They keep no state between calls and only read the model.
 */
#include "ClsRowHints.h"

#include <algorithm>
#include <cstdio>

#include "ClsActionBase.h"
#include "ClsDeviceBase.h"
#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsTrace.h"
#include "ClsValueActions.h"

namespace {
void Order(TRangeHint& h) {
    if (h.Min > h.Max)
        std::swap(h.Min, h.Max);
}

bool ShowsOwnRange(int32_t type) {
    return type != dtList && type != dtString && type != dtBool && type != dtBitGroup && type != dtBit;
}
} // namespace

TRangeHint TRowHints::RangeOf(const TMBParamList& p, const TParamValue& v) {
    TRangeHint h;
    h.Unit = p.Unit;
    if (v.RangeSet && p.CheckRange) {
        // A Decimal of -2 selects the value's own pair of texts, so no scaling or ordering is
        // applied to them.
        if (v.Decimal == -2) {
            h.Kind = TRangeHint::hkTexts;
            h.MinText = v.Text1;
            h.MaxText = v.Text2;
            h.TextFormat = true;
            return h;
        }
        h.Kind = TRangeHint::hkNumbers;
        h.Min = v.Min;
        h.Max = v.Max;
        h.Decimals = v.Decimal == -1 ? 0 : v.Decimal;
        // Without Simple the limits are stored as scaled integers: with Decimal 2 a Max of 1250
        // becomes 12.50. With Simple they are used as they are.
        if (v.Decimal > 0 && !v.Simple) {
            const double scale = TActionBase::Pow10(v.Decimal);
            h.Min /= scale;
            h.Max /= scale;
        }
        Order(h);
        return h;
    }
    // Only the Unit is filled in at this point, so Caption gives an empty text for these rows.
    if (!ShowsOwnRange(p.EffectiveType()) || p.W == 0 || !p.CheckRange)
        return h;
    const TValueActions* rules = p.ValueActions;
    // For action kind 6 the first decimal-change entry alone sets the decimals; the parameter's
    // Min and Max texts are parsed and scaled by it.
    if (p.ActionKind == 6 && rules && rules->DecimalChange && rules->DecimalChange->count > 0) {
        const TValueActions::TActionDecimalChange& d = (*rules->DecimalChange)[0];
        h.Kind = TRangeHint::hkNumbers;
        h.Decimals = d.Decimal;
        // An exception from parsing the texts is traced here and does not reach the caller.
        try {
            const double scale = d.Simple ? 1.0 : TActionBase::Pow10(d.Decimal);
            h.Min = TActionBase::ToFloat(p.Min.Display) / scale;
            h.Max = TActionBase::ToFloat(p.Max.Display) / scale;
        } catch (const std::exception& e) {
            QV_TRACE(2, "TRowHints::RangeOf", "range error : %s, %s", p.Name.c_str(), e.what());
        }
        Order(h);
        return h;
    }
    h.Kind = TRangeHint::hkTexts;
    h.MinText = p.Min.Display;
    h.MaxText = p.Max.Display;
    return h;
}

std::string TRowHints::Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 18), value);
    return text;
}

std::string TRowHints::Caption(const std::string& lead, const TRangeHint& h) {
    switch (h.Kind) {
    case TRangeHint::hkNumbers:
        return lead + " : " + Fixed(h.Min, h.Decimals) + " ~ " + Fixed(h.Max, h.Decimals) + " " + h.Unit;
    case TRangeHint::hkTexts:
        return lead + " : " + h.MinText + " ~ " + h.MaxText + " " + h.Unit;
    default:
        return {};
    }
}

// The result points into the parameter's own rules, so it must not outlive them.
const std::string* TRowHints::TextCheckOf(const TMBParamList& p) {
    const TValueActions* rules = p.ValueActions;
    if (p.ActionKind != 11 || !rules || !rules->Multi)
        return nullptr;
    for (const TValueActions::TActionMulti* m : *rules->Multi)
        if (m->Kind == 15 && m->TextCheck)
            return &m->TextCheck->Text;
    return nullptr;
}

int TRowHints::PropGroup(const TDeviceBase& model, int row) {
    // Rows count from RowBase: with RowBase 10, row 14 is Params[4]. The walk goes upwards from
    // the given row until it meets a list owner; a category row ends the group before that.
    while (row >= model.RowBase && row - model.RowBase < model.Params.count) {
        const TMBParamList& p = *model.Params[row - model.RowBase];
        QV_TRACE(0, "TRowHints::PropGroup", "[GetPropGroup] PropIndex : %d, PropType : %d, PropName : %s",
                 row, p.PropType, p.Name.c_str());
        if (p.PropType == pkListOwner)
            return row;
        if (p.PropType == pkCategory)
            break;
        --row;
    }
    return -1;
}

std::string TRowHints::ReportCell(const TMBParamList& p, int n, int column) {
    const bool analog = p.SigType == 0;
    switch (column) {
    case 0:
        return std::to_string(n);
    case 1:
        return p.Name;
    case 2:
        return analog ? "Analog" : p.SigType == 1 ? "Digital" : "";
    case 3:
        return std::string(p.R != 0 ? "R" : "") + (p.W != 0 ? "/W" : "");
    case 4:
        return analog ? p.Min.Display : "";
    case 5:
        return analog ? p.Max.Display : "";
    case 6:
        return p.Unit;
    default:
        return {};
    }
}
