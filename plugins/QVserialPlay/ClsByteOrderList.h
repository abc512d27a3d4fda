// The byte-order row of the tag editors: which of a value's eight byte positions a parameter type
// uses, in which order the value calculation takes them, how each column is filled, and the
// exchanges of neighbouring columns. The arrangement is shown only; a tag keeps its code alone.
#pragma once
#include <array>
#include <string>

class TByteOrderList {
public:
    static constexpr int Columns = 8;
    // The value calculations (a tag's byte-order code).
    enum TValueCal : int { vcNormal = 0, vcInverse = 1, vcCustomize = 2 };
    // How a column is filled.
    enum TFill : int { bfNone, bfGrey, bfYellow };
    static constexpr const char* Unused = "X";

    TByteOrderList() { Build(3, vcNormal); }

    // Rebuilds the row for a parameter type (0 List to 10 Bit; others use no column) and a value
    // calculation.
    void Build(int paramType, int valueCal);
    const std::string& Entry(int column) const { return FEntries[static_cast<std::size_t>(column)]; }
    // The caption of a column: its number, or "X" when the type does not use it.
    std::string Caption(int column) const;
    TFill Fill(int column) const;
    // Exchanges a column's entry with its right (or left) neighbour; false when refused: no such
    // neighbour, or one of the two is a column the type does not use.
    bool Exchange(int column, bool toRight);

    // How many columns, from the first, a parameter type uses.
    static int UsedColumns(int paramType);

    int ParamType() const { return FParamType; }
    int ValueCal() const { return FValueCal; }

private:
    int FParamType = 3;
    int FValueCal = vcNormal;
    std::array<std::string, Columns> FEntries;
};
