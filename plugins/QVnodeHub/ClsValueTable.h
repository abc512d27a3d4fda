// The parameter value table of a unit: a title block with the unit's settings and the model's
// identification, then one row per parameter entry of the model with the unit's value, unit and
// range, as it stands; and the table's exports (text, CSV, HTML, RTF). No widgets.
#pragma once
#include <string>
#include <vector>

class TDeviceUnit;
class TMBParamList;
class TParamValue;

struct TValueTableRow {
    enum TKind { rkTitle = 0, rkHeading = 1, rkRow = 2, rkNoValue = 3 };
    std::string Cells[5]; // row number, name, value, unit, range
    int Height = -1;      // pixels; -1 the grid's default
    int Kind = rkRow;
};

class TValueTable {
public:
    static constexpr int TitleRows = 14; // rows before the first parameter
    static constexpr const char* NoValue = "---";

    // The table of the unit's values; date is the text of the "Date" row.
    static std::vector<TValueTableRow> Build(const TDeviceUnit& unit, const std::string& date);
    // The local time as "yyyy-MM-dd hh:mm:ss".
    static std::string Now();
    // The model name row: the unit's model name, else the model's name at the unit's model index.
    static std::string ModelName(const TDeviceUnit& unit);
    // Value and unit cells of a read value by the parameter's data type.
    static void GetValueText(const TMBParamList& p, const TParamValue& v, std::string& value,
                             std::string& unit);
    // The range cell: minimum ~ maximum and the unit; empty without a range.
    static std::string GetRangeText(const TMBParamList& p, const TParamValue& v);

    // Exports of rows (cells in column order): text with a separator (CSV fields quoted by RFC
    // 4180 when the separator is a comma), an HTML table and an RTF table (UTF-8 in, \uN escapes
    // out). Lines end with CR LF.
    static std::string ToText(const std::vector<TValueTableRow>& rows, char separator);
    static std::string ToHtml(const std::vector<TValueTableRow>& rows);
    static std::string ToRtf(const std::vector<TValueTableRow>& rows);
};
