/*
 * Keeps one constant row of settings per window kind and hands it out by reference, valid for the
 * whole run.
 */
#include "ClsWindowTable.h"

namespace lens {

namespace {

using S = TLensSection;
using K = TWindowKind;

// kind, name, texts, second texts, config, windows, Data Calculate, locals, list image, settings first
constexpr TWindowRow Rows[WindowKindCount] = {
    {K::Spread, "spreadsheet", S::Spread, false, S::Spread, false, true, true, true, 0, false},
    {K::Graph, "trend chart", S::Graph, false, S::Graph, true, true, true, false, 1, false},
    {K::VerticalGraph, "vertical chart", S::VerticalGraph, false, S::VerticalGraph, true, true, true, false,
     1, false},
    {K::AlarmSpread, "alarm list", S::AlarmSpread, false, S::AlarmSpread, false, false, false, false, 2,
     false},
    {K::Statistic, "statistics", S::Calculate, false, S::Calculate, false, true, false, false, 6, false},
    {K::DBGrid, "database grid", S::DBGrid, true, S::DBConfig, false, false, false, false, 3, false},
    {K::DBGraph, "database chart", S::DBGraph, false, S::DBGraph, true, false, false, false, 4, true},
};

} // namespace

// The enum value is the index, so the rows must stand in the order of TWindowKind: Statistic is 4
// and reads the fifth row. A new kind needs its row at the matching place and WindowKindCount
// raised.
const TWindowRow& WindowRow(TWindowKind kind) {
    return Rows[int(kind)];
}

} // namespace lens
