// The unit texts of the status-word action: 44 groups of entries, addressed by (group, index).
#include "ClsUnitNames.h"

#include <string_view>
#include <vector>

namespace {
// The table lives inside the function, so it is built on the first call, and the language guards
// that construction when several threads arrive together. Afterwards nothing writes to it, which
// lets Name and GroupCount read it from different threads without a lock. The returned reference
// stays valid until the program's static objects are destroyed.
const std::vector<std::vector<std::string_view>>& Groups() {
    // Position is the only key: the row is the group and the place in the row is the index.
    // Inserting, removing or sorting an entry therefore renames every slot behind it, and only
    // appending to a row or adding a row at the end keeps existing addresses. Rows that look alike
    // are not interchangeable: index 2 is "cal/kg℃" in group 27 but "cal/g℃" in group 30. Texts
    // also repeat across groups, as "N.m" in groups 10 and 23, so a text alone does not lead back
    // to one slot. The views point at string literals, which outlive the table.
    static const std::vector<std::vector<std::string_view>> groups = {
        {"℃", "℉", "%", "ppm", "V", "mV", "mA", "Pa", "kPa", "pH", "psi", "kgf/㎠", "㎥/h", "mmHg", "mmH2O", "US1", "US2", "US3", "US4", "US5", "US6", "US7", "US8", "US9", "US0", ""},
        {"nm", "μm", "mm", "cm", "m", "km", "in(inch)", "ft(feet)", "yd(yard)", "mil", "mile", "A(옹스트롬)", "페르미", "parsec", "kiloParsec", "MegaParsec", "천문학단위", "fathom", "rod", "fulong", "US mile", "UK mile", "자", "리", "광년", "chain", "해리"},
        {"barn", "hm²", "nm²", "μm²", "mm²", "cm²", "m²", "km²", "in²", "ft²", "yd²", "mile²", "chain²", "acre(에이커)", "a(아르)", "ha(헥타아르)", "rod", "rood", "자²", "단보", "평", "정보"},
        {"cc", "ml", "cl", "cm³", "dl", "l", "m³", "gal(UK)", "gal(US)", "in³", "ft³", "yd³", "bbl(US)", "US bushel", "US liq pt", "US fl oz", "UK bushel", "UK pt", "UK fl oz", "quart", "배럴", "홉", "되", "말"},
        {"cm³/hr", "cm³/min", "cm³/sec", "ft³/hr", "ft³/min", "ft³/sec", "UK gal/day", "UK gal/hr", "UK gal/min", "UK gal/sec", "US gal/day", "US gal/hr", "US gal/min", "US gal/sec", "l/day", "l/hr", "l/min", "l/sec", "m³/day", "m³/hr", "m³/min", "m³/sec", "yd³/hr", "yd³/min", "yd³/sec", "bbl/hr", "bbl/day"},
        {"femtosec", "picosec", "nsec", "μsec", "msec", "sec", "min", "hr", "일", "주", "월(30일)", "년", "decade", "century", "1000년"},
        {"cm/hr", "cm/min", "cm/sec", "ft/hr", "ft/min", "ft/sec", "m/hr", "m/min", "m/sec", "km/hr", "km/min", "km/sec", "mile/hr", "mile/min", "mile/sec", "inch/min", "inch/s", "yd/hr", "yd/m", "yd/s", "노트", "노트(UK)", "음속", "광속"},
        {"μg", "mg", "cg", "g", "kg", "ton", "UK ton", "US ton", "galton", "dyne", "grain", "carat", "lb", "ounce", "slug", "돈", "근", "관"},
        {"mg/m³", "g/cm³", "g/m³", "kg/m³", "lb/ft³", "lb/in³", "ounce/gal", "ton/yd³", "UK lb/gal", "US lb/gal", "ton/m³", "UK ton/yd³", "slug/m³", "slug/ft³"},
        {"dyne", "gf", "kgf", "J/cm", "J/m", "mN", "N", "kN", "lbf", "ouncef", "pdl", "UK tonf", "US tonf"},
        {"amu", "BTU", "cal", "kcal", "dyne.cm", "erg", "eV", "keV", "MeV", "J", "kJ", "MJ", "GJ", "gf.cm", "N.m", "WH", "W.sec", "kWh", "MWh", "GWh", "lbf.in", "lbf.ft", "ouncef.in", "Hp.hr", "kgf.m", "PSh", "ft.pdl", "l.atm"},
        {"BTU/hr", "BTU/min", "BTU/sec", "cal/sec", "kcal/sec", "HP", "HP(Boiler)", "mW", "Watts", "kW", "MW", "lbf.ft/min", "lbf.ft/sec", "냉동톤", "PS", "erg/sec", "kgf.m/s", "kacl/hr", "kcal/min", "pdl.ft/s", "prony", "rt(ref ton)", "US rt(CTR)"},
        {"atm", "bar", "mbar", "μbar", "dyne/cm²", "mmHg", "cmHg", "inHg", "inH2O", "kg/cm²", "kg/m²", "kPa", "MPa", "Pa(N/m²)", "lb/ft²", "psi", "ton/ft²", "ton/in²", "torr", "N/cm²", "mmH2O", "ftH2O", "pdl/ft²"},
        {"circle", "도", "분", "초", "rad", "grade", "octant", "quakrant", "sextant", "turn"},
        {"flame", "ft.cdl", "lambert", "lux", "m.cdl", "phot", "sb"},
        {"℃", "℉", "K", "R"},
        {"W/m²", "kW/m²", "W/cm²", "kW/cm²", "kcal/m²h", "cal/cm²s", "Btu/in²s", "Btu/in²h", "Btu/ft²s", "Btu/ft²h"},
        {"W/m℃", "kW/m℃", "W/cm℃", "kW/cm℃", "kcal/mh℃", "cal/cms℃", "Btu.in/ft²h℉", "Btu/ft.h℉", "Btu/inh℉"},
        {"W/m³", "kcal/m³h", "Btu/ft³h", "Btu/in³h"},
        {"W/m²℃", "kW/m²℃", "W/cm²℃", "kcal/m²h℃", "cal/cm²s℃", "Btu/ft²h℃", "Btu/in²h℉"},
        {"rad/s", "rad/min", "Hz", "kHz", "MHz", "rpm", "rev/h", "deg/s"},
        {"Pa.s", "N.s/m²", "kg/m.s", "P(poise)", "cP(centipoise)", "μP", "kgf.s/m²", "kgf.h/m²", "pdl.s/ft²", "lbf.s/ft²", "lbf.h/ft²", "lbm/s.ft"},
        {"m²/s", "Stokes", "m²/h", "in²/s", "ft²/s", "in²/h", "ft²/h"},
        {"N.m", "dyne.cm", "kgf.m", "kgf.cm", "pdl.ft", "lbf.ft", "lbf.in", "ozf.in", "UK tonf.ft"},
        {"N/m³", "kN/m³", "dyne/cm³", "kgf/m³", "lbf/ft³"},
        {"lbf/f", "N/m", "dyne/cm"},
        {"m³/kg", "l/kg", "in³/lb", "ft³/lb", "ft³/slug", "ft³/ton", "gal/lb", "UK gal/lb"},
        {"J/kg℃", "kJ/kg℃", "cal/kg℃", "kcal/kg℃", "cal/g℃", "Btu/lb℉", "Wh/kg℃", "kWh/kg℃"},
        {"kg/s", "kg/min", "kg/h", "g/s", "ton/s", "ton/min", "ton/h", "UK ton/h", "lb/s", "lb/min", "lb/h"},
        {"J/kg", "kJ/kg", "cal/g", "cal/kg", "kcal/kg", "Btu/lb"},
        {"J/kg℃", "kJ/kg℃", "cal/g℃", "cal/kg℃", "kcal/kg℃", "Btu/lb℉"},
        {"m²/s", "cm²/s", "in²/s", "ft²/s", "ft²/h"},
        {"J/℃", "kJ/℃", "cal/℃", "kcal/℃", "Btu/℉"},
        {"Mx(maxwell)", "Wb(weber)", "Vs(volt.sec)"},
        {"F(farad)", "μF", "pF", "stF", "abF"},
        {"C", "abC", "stC", "Ah", "Faraday"},
        {"A", "mA", "μA", "stA", "abA"},
        {"mV", "V", "abV", "stV"},
        {"abH", "H(henry)", "μH", "mH", "stH"},
        {"G(Gauss)", "T(Tesla)", "mG"},
        {"pCi", "nCi", "μCi", "mCi", "Ci", "mBq", "Bq", "kBq", "MBq", "GBq", "TBq"},
        {"nR", "μR", "mR", "R", "pGy in air", "nGy in air", "μGy in air", "mGy in air", "Gy(Gray) in air", "pC/kg", "nC/kg", "μC/kg", "mC/kg", "C/kg"},
        {"mrem", "rem", "μSv", "mSv", "Sv", ""},
        {"mrad", "rad", "μGy", "mGy", "Gy"},
    };
    return groups;
}
} // namespace

// Looks the text up in two bounded steps, first the row and then the entry. Name(0, 3) gives "ppm"
// and Name(15, 2) gives "K". The rows differ in length, so an index that fits one group may lie
// past the end of another: Name(15, 4) is empty because group 15 ends at index 3.
std::string TUnitNames::Name(int group, int index) {
    const auto& groups = Groups();
    // Both bounds are tested while the number is still signed. After the cast to size_t below, a
    // negative group would become a huge row number and read outside the table.
    if (group < 0 || group >= static_cast<int>(groups.size()))
        return {};
    // Bound by reference, so a lookup does not copy the whole row.
    const auto& entries = groups[static_cast<std::size_t>(group)];
    // An index past its group names no unit.
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return {};
    // The caller gets its own string and may change or keep it. An empty slot inside a row, such
    // as (0, 25) or (42, 5), comes out as the same empty string as an address outside the table,
    // so the result does not tell the two apart.
    return std::string(entries[static_cast<std::size_t>(index)]);
}

// Counts the rows, so valid groups run from 0 to this number minus 1. It is taken from the table
// itself and follows when a row is added.
int TUnitNames::GroupCount() {
    return static_cast<int>(Groups().size());
}
