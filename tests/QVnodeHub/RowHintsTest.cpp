// The range hints, row ranges, list-group owners and table cells of a unit's property rows.
#include <gtest/gtest.h>

#include "ClsDeviceBase.h"
#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsRowHints.h"
#include "ClsValueActions.h"

namespace {

// The caller owns the returned object, so the tests put it in a unique_ptr at once. By default it
// is a writable register with range checking left as constructed, the kind for which RangeOf gives
// a hint; each test then changes only what it is about.
TMBParamList* Register(const char* min, const char* max, int32_t type = dtUInt16) {
    auto* p = new TMBParamList;
    p->PropType = pkRegister;
    p->ParamType = type;
    p->W = 2;
    p->Unit = "V";
    p->Min.Display = min;
    p->Max.Display = max;
    return p;
}

TEST(RowHints, RangeOfTheValueIsScaledOrdered) {
    std::unique_ptr<TMBParamList> p(Register("0", "1000"));
    struct TCase {
        const char* Name;
        double Min, Max;
        int32_t Decimal;
        uint8_t Simple;
        const char* Caption;
    };
    // Simple decides whether Decimal also scales. With Simple 0 and Decimal 1, 1000 is divided by
    // ten and shown as 100.0; with Simple 1 and Decimal 2, 20 stays 20 and only gains the digits,
    // 20.00. Decimal -1 leaves 1234 as it is, and the pair 50, 10 comes out with the smaller
    // number first.
    const TCase cases[] = {
        {"scaled by the decimals", 0, 1000, 1, 0, "Range : 0.0 ~ 100.0 V"},
        {"reversed pair", 50, 10, 0, 0, "Range : 10 ~ 50 V"},
        {"no decimals", 5, 1234, -1, 0, "Range : 5 ~ 1234 V"},
        {"simple keeps the numbers", 1, 20, 2, 1, "Range : 1.00 ~ 20.00 V"},
    };
    for (const TCase& c : cases) {
        TParamValue v;
        v.RangeSet = 1;
        v.Min = c.Min;
        v.Max = c.Max;
        v.Decimal = c.Decimal;
        v.Simple = c.Simple;
        const TRangeHint h = TRowHints::RangeOf(*p, v);
        EXPECT_EQ(h.Kind, TRangeHint::hkNumbers) << c.Name;
        EXPECT_EQ(TRowHints::Caption("Range", h), c.Caption) << c.Name;
        EXPECT_LE(h.Min, h.Max) << c.Name;
    }
    TParamValue text;
    text.RangeSet = 1;
    // Decimal -2 switches from the numbers to Text1 and Text2, which go into the caption
    // unchanged, leading zeros included.
    text.Decimal = -2;
    text.Text1 = "00.00";
    text.Text2 = "99.99";
    const TRangeHint h = TRowHints::RangeOf(*p, text);
    EXPECT_TRUE(h.TextFormat);
    EXPECT_EQ(TRowHints::Caption("R", h), "R : 00.00 ~ 99.99 V");
}

TEST(RowHints, WithoutRangeTheParameterDecides) {
    TParamValue v; // no range of its own
    std::unique_ptr<TMBParamList> plain(Register("1", "60"));
    EXPECT_EQ(TRowHints::Caption("R", TRowHints::RangeOf(*plain, v)), "R : 1 ~ 60 V");
    EXPECT_EQ(TRowHints::RangeOf(*plain, v).Kind, TRangeHint::hkTexts) << "no numbers for the host";

    // The shift by two decimals turns 2500 into 25 and 500 into 5. The limits are ordered after
    // that, so the parameter's Min ends up as the hint's Max.
    std::unique_ptr<TMBParamList> decimal(Register("2500", "500"));
    decimal->SetValueAct(6);
    decimal->ValueActions->AddDecimalChange(0, 0, 2);
    const TRangeHint d = TRowHints::RangeOf(*decimal, v);
    EXPECT_EQ(d.Kind, TRangeHint::hkNumbers);
    EXPECT_DOUBLE_EQ(d.Min, 5);
    EXPECT_DOUBLE_EQ(d.Max, 25);
    EXPECT_EQ(d.Decimals, 2);

    // Each of the three differs from the plain parameter in one point: not writable, a list, or
    // CheckRange off. Any one of these is enough for no hint, although both limits have texts.
    std::unique_ptr<TMBParamList> readOnly(Register("1", "60"));
    readOnly->W = 0;
    std::unique_ptr<TMBParamList> list(Register("1", "60", dtList));
    std::unique_ptr<TMBParamList> unchecked(Register("1", "60"));
    unchecked->CheckRange = 0;
    for (const TMBParamList* p : {readOnly.get(), list.get(), unchecked.get()})
        EXPECT_EQ(TRowHints::RangeOf(*p, v).Kind, TRangeHint::hkNone) << p->ParamType << ", " << p->W;
}

TEST(RowHints, TextCheckOfMultiActions) {
    std::unique_ptr<TMBParamList> p(Register("0", "9999"));
    EXPECT_EQ(TRowHints::TextCheckOf(*p), nullptr);
    p->SetValueAct(11);
    // This first action gets no check text, so the lookup must go on to the second one to find the
    // digits.
    p->ValueActions->AddMulti(1, 4);
    TValueActions::TActionMulti* check = p->ValueActions->AddMulti(1, 15);
    ASSERT_NE(check, nullptr);
    ASSERT_NE(check->TextCheck, nullptr);
    check->TextCheck->Text = "0123456789";
    ASSERT_NE(TRowHints::TextCheckOf(*p), nullptr);
    EXPECT_EQ(*TRowHints::TextCheckOf(*p), "0123456789");
}

TEST(RowHints, OwnerOfAListGroupRow) {
    TDeviceBase model;
    model.RowBase = 8;
    // With RowBase 8 these six parameters are rows 8 to 13. The owner is row 9 and its members are
    // rows 10 and 11; the heading at row 12 closes the group, so row 13 has no owner. Row 4 lies
    // before the parameters and row 14 after them.
    const int32_t kinds[] = {pkCategory, pkListOwner, pkRegister, pkRegister, pkCategory, pkRegister};
    for (int32_t kind : kinds) {
        auto* p = new TMBParamList;
        p->PropType = kind;
        model.Params.Add(p);
    }
    EXPECT_EQ(TRowHints::PropGroup(model, 8 + 3), 8 + 1) << "inside the group";
    EXPECT_EQ(TRowHints::PropGroup(model, 8 + 1), 8 + 1) << "the owner itself";
    EXPECT_EQ(TRowHints::PropGroup(model, 8 + 5), -1) << "after a heading without owner";
    EXPECT_EQ(TRowHints::PropGroup(model, 4), -1) << "a unit row";
    EXPECT_EQ(TRowHints::PropGroup(model, 8 + 6), -1) << "beyond the parameters";
}

TEST(RowHints, ParameterTableCells) {
    std::unique_ptr<TMBParamList> analog(Register("0", "6000"));
    analog->Name = "Voltage";
    analog->R = 4;
    analog->W = 0;
    std::unique_ptr<TMBParamList> digital(Register("0", "1"));
    digital->Name = "Alarm";
    digital->SigType = 1;
    digital->R = 1;
    digital->W = 1;
    // The first cell is the number passed to ReportCell, not something the parameter knows.
    // SigType 1 makes the row Digital and blanks both limit cells even though Min and Max are set,
    // while the unit stays. W 0 against W 1 makes the difference between R and R/W.
    const char* analogCells[] = {"2", "Voltage", "Analog", "R", "0", "6000", "V"};
    const char* digitalCells[] = {"3", "Alarm", "Digital", "R/W", "", "", "V"};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(TRowHints::ReportCell(*analog, 2, column), analogCells[column]) << column;
        EXPECT_EQ(TRowHints::ReportCell(*digital, 3, column), digitalCells[column]) << column;
    }
}

} // namespace
