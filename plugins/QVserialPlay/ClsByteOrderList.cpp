/*
 * Builds and rearranges the eight-column row that shows a value's byte order. Build fills the
 * entries from the parameter type and value calculation, Caption and Fill use those two settings
 * to label and colour columns, and Exchange swaps entries until the next Build resets them.
 */
#include "ClsByteOrderList.h"

#include <utility>

#include "QVIOList.h"

int TByteOrderList::UsedColumns(int paramType) {
    switch (paramType) {
    case patInt8:
    case patUInt8:
        return 1;
    case patInt16:
    case patUInt16:
        return 2;
    case patInt32:
    case patUInt32:
        return 4;
    case patList:
    case patFloat:
    case patString:
    case patBool:
    case patBit:
        return Columns;
    default:
        return 0;
    }
}

void TByteOrderList::Build(int paramType, int valueCal) {
    FParamType = paramType;
    FValueCal = valueCal;
    // For a 16-bit type in normal order the row reads 1, 0 and then six X; inverted it reads 0, 1
    // and six X.
    const int used = UsedColumns(paramType);
    // Strings and single bytes keep their order; the others count down unless inverted.
    const bool ascending = valueCal == vcInverse || paramType == patString || used == 1;
    for (int c = 0; c < Columns; ++c)
        FEntries[std::size_t(c)] = c < used ? std::to_string(ascending ? c : used - 1 - c) : Unused;
}

std::string TByteOrderList::Caption(int column) const {
    return column < UsedColumns(FParamType) ? std::to_string(column) : std::string(Unused);
}

TByteOrderList::TFill TByteOrderList::Fill(int column) const {
    const int used = UsedColumns(FParamType);
    if (column >= used)
        return bfGrey;
    if (FValueCal != vcCustomize || FParamType == patList || used == 1)
        return bfNone;
    return bfYellow;
}

bool TByteOrderList::Exchange(int column, bool toRight) {
    const int other = toRight ? column + 1 : column - 1;
    if (column < 0 || column >= Columns || other < 0 || other >= Columns)
        return false;
    // Unused columns hold X, so this keeps the numbers inside the used range.
    if (Entry(column) == Unused || Entry(other) == Unused)
        return false;
    std::swap(FEntries[std::size_t(column)], FEntries[std::size_t(other)]);
    return true;
}
