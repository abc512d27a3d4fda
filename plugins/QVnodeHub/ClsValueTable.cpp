/*
 * Builds a unit's parameter values as a table of five-cell rows and renders it as separated text,
 * HTML or RTF. Build first writes the title and general data, then one row per shown parameter,
 * using GetValueText and GetRangeText for parameters whose value is usable. The three renderers
 * take only the finished rows, so they need no access to the unit, and they use the row kind to
 * tell headings from data. Build prints the date it is given, and Now supplies the current time as
 * text.
 */
#include "ClsValueTable.h"

#include <QDateTime>
#include <QString>
#include <cstdio>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsToolFiles.h"
#include "ClsValueCodec.h"

namespace {
// Cell 0, the line number, stays empty, and so does cell 4, the range.
TValueTableRow Row(const std::string& name, const std::string& value = {}, const std::string& unit = {},
                   int kind = TValueTableRow::rkRow) {
    TValueTableRow r;
    r.Cells[1] = name;
    r.Cells[2] = value;
    r.Cells[3] = unit;
    r.Kind = kind;
    return r;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    // The value is first rounded to single precision, so about seven digits are significant:
    // 16777217 prints as 16777216.
    std::snprintf(text, sizeof text, "%.*f", decimals, double(static_cast<float>(value)));
    return text;
}
} // namespace

std::string TValueTable::Now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string TValueTable::ModelName(const TDeviceUnit& unit) {
    return TDeviceUnit::ModelNameText(unit.FDeviceBase, unit.FModelName, unit.FModelIndex);
}

void TValueTable::GetValueText(const TMBParamList& p, const TParamValue& v, std::string& value,
                               std::string& unit) {
    value.clear();
    unit.clear();
    const int type = p.EffectiveType();
    // The boolean and bit cases use only the low 32 bits. Being unsigned, a value of -1 becomes
    // 4294967295 and fails the check against the list count instead of indexing before the list.
    const uint32_t lo = static_cast<uint32_t>(v.Value);
    switch (type) {
    case dtList: {
        // A ListSelect of -1 means the choices come from the value's current list, where the entry
        // is found by its value and not by its position. Without a match the text stays empty.
        if (v.ListSelect == -1) {
            for (const TListTypeValue* e : v.CurList)
                if (e && int64_t(e->Value) == v.Value) {
                    value = e->Name;
                    break;
                }
            return;
        }
        int entry = -1;
        // Both the result and the entry index are checked before the list is read, so a value
        // without a matching choice leaves the text empty. List, boolean and bit values return
        // without a unit.
        if (TValueCodec::FindListChoice(p.ValueList, v.ListSelect > 0 ? v.ListSelect : 0, v.Value, &entry) >=
                0 &&
            entry >= 0 && entry < p.ValueList.count)
            value = p.ValueList[entry].Name;
        return;
    }
    case dtBool:
    case dtBit:
        if (lo < static_cast<uint32_t>(p.ValueList.count))
            value = p.ValueList[static_cast<int>(lo)].Name;
        return;
    default:
        break;
    }
    // When RowText yields nothing, the unit stays empty as well, so no unit stands without a
    // value.
    if (const auto text = TValueCodec::RowText(type, v.Value, v.Decimal, v.Simple != 0, v.Display)) {
        value = *text;
        unit = p.Unit;
    }
}

std::string TValueTable::GetRangeText(const TMBParamList& p, const TParamValue& v) {
    if (!v.RangeSet)
        return {};
    double min = v.Min;
    double max = v.Max;
    int decimals = 0;
    // With Decimal 1 and Simple unset, limits of 0 and 1000 print as "0.0 ~ 100.0" plus the unit.
    // With Simple set they are not divided but still show one decimal. A Decimal of 0 or less
    // prints whole numbers.
    if (v.Decimal > 0) {
        decimals = v.Decimal;
        if (!v.Simple) {
            double scale = 1;
            for (int i = 0; i < decimals; ++i)
                scale *= 10;
            min /= scale;
            max /= scale;
        }
    }
    return Fixed(min, decimals) + " ~ " + Fixed(max, decimals) + " " + p.Unit;
}

std::vector<TValueTableRow> TValueTable::Build(const TDeviceUnit& unit, const std::string& date) {
    const TDeviceBase* model = unit.FDeviceBase;
    std::vector<TValueTableRow> rows;
    TValueTableRow title = Row("Parameters Value", {}, {}, TValueTableRow::rkTitle);
    title.Height = 30;
    rows.push_back(title);
    rows.push_back(Row({}));
    rows.push_back(Row("General", {}, {}, TValueTableRow::rkHeading));
    rows.push_back(Row("Company", model && model->DevInfo ? model->DevInfo->Vendor : ""));
    rows.push_back(Row("Device Name", model && model->DevInfo ? model->DevInfo->ProductName : ""));
    rows.push_back(Row("Model Name", ModelName(unit)));
    rows.push_back(Row("Unit Address", std::to_string(unit.FAddress)));
    rows.push_back(Row("Repeat Interval", std::to_string(unit.FInterval), "msec"));
    rows.push_back(Row("Frame Time", std::to_string(unit.FFrameTime), "msec"));
    rows.push_back(Row("Unit Name", unit.FUnitName));
    rows.push_back(Row("Device Version", unit.FVersion));
    rows.push_back(Row("Date", date));
    rows.push_back(Row({}));
    TValueTableRow head = Row("Parameter Name", "Value", "Unit", TValueTableRow::rkHeading);
    head.Cells[4] = "Range";
    rows.push_back(head);
    // Without a model the table ends after the column headings; the general rows above cope with a
    // null model by leaving company and device name empty.
    if (!model)
        return rows;
    const TParamUIList& list = model->ShownList;
    for (int i = 0; i < list.Params.count; ++i) {
        const TMBParamList& p = *list.Params[i];
        // Params and UI are read with the same index, so the model must keep both lists equally
        // long and in the same order.
        const TParamUI& ui = list.UI[i];
        TValueTableRow r;
        r.Cells[0] = std::to_string(i + 1);
        // A parameter that belongs to an owner gets the block name in front, which tells apart
        // equal names in different blocks.
        r.Cells[1] = ui.OwnerIndex >= 0 && !ui.BlockName.empty() ? ui.BlockName + " " + p.Name : p.Name;
        const TParamValue* v = i < unit.FParamValues.count ? unit.FParamValues[i] : nullptr;
        // The value must point to this very parameter, because the unit's values are matched by
        // position only and could belong to another list. It must also be enabled with a state
        // other than 2 and have finished its action; otherwise the row shows NoValue in three
        // cells.
        if (v && v->Param == &p && v->Enable != 0 && v->Enable != 2 && v->ActState == TDeviceUnit::asDone) {
            GetValueText(p, *v, r.Cells[2], r.Cells[3]);
            r.Cells[4] = GetRangeText(p, *v);
        } else {
            r.Cells[2] = r.Cells[3] = r.Cells[4] = NoValue;
            r.Kind = TValueTableRow::rkNoValue;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

namespace {
// RTF text: the control characters escaped, everything outside ASCII as \uN? (N signed 16-bit).
std::string RtfEscaped(const std::string& text) {
    std::string out;
    // Works on UTF-16 units, so a character beyond U+FFFF comes out as two escapes in a row.
    for (const char16_t c : QString::fromStdString(text).toStdU16String()) {
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c < 0x80 && c >= 0x20) {
            out += static_cast<char>(c);
        } else if (c >= 0x80) {
            out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
        }
    }
    return out;
}
} // namespace

std::string TValueTable::ToText(const std::vector<TValueTableRow>& rows, char separator) {
    std::string text;
    for (const TValueTableRow& r : rows) {
        for (int c = 0; c < 5; ++c) {
            if (c)
                text += separator;
            // Only a comma as separator brings in CSV quoting. With another separator the cells go
            // in unchanged, so they should not contain it.
            text += separator == ',' ? NodeHub::CsvField(r.Cells[c]) : r.Cells[c];
        }
        text += "\r\n";
    }
    return text;
}

std::string TValueTable::ToHtml(const std::vector<TValueTableRow>& rows) {
    std::string html =
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title></title>\r\n"
        "</head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n";
    for (const TValueTableRow& r : rows) {
        html += "<tr>";
        for (const std::string& cell : r.Cells) {
            // Title and heading rows use header cells. The same tag closes the cell, so the pair
            // stays matched.
            const char* tag =
                r.Kind == TValueTableRow::rkTitle || r.Kind == TValueTableRow::rkHeading ? "th" : "td";
            html += std::string("<") + tag + ">" + NodeHub::HtmlEscaped(cell) + "</" + tag + ">";
        }
        html += "</tr>\r\n";
    }
    return html + "</table>\r\n</body>\r\n</html>\r\n";
}

std::string TValueTable::ToRtf(const std::vector<TValueTableRow>& rows) {
    // One width for each of the five cells of a row; the two counts must stay equal, or the cell
    // definitions no longer fit the cell contents.
    static const int widths[] = {600, 3600, 2700, 1600, 2700}; // twips per column
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Tahoma;}}\\uc1\\f0\\fs18\r\n";
    for (const TValueTableRow& r : rows) {
        rtf += "\\trowd\\trgaph60";
        int right = 0;
        for (int w : widths) {
            // \cellx takes the right edge of a cell and not its width, so the widths are summed:
            // 600, 4200, 6900, 8500, 11200. The edges are repeated in every row because \trowd
            // resets the row's settings.
            right += w;
            rtf += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                   std::to_string(right);
        }
        rtf += "\r\n";
        const bool bold = r.Kind == TValueTableRow::rkTitle || r.Kind == TValueTableRow::rkHeading;
        // The blank after \intbl or \b ends the control word and is not printed; without it, text
        // starting with a letter or digit would be read as part of the word. Bold is switched off
        // again before the cell closes.
        for (const std::string& cell : r.Cells)
            rtf += std::string("\\pard\\intbl") + (bold ? "\\b " : " ") + RtfEscaped(cell) +
                   (bold ? "\\b0" : "") + "\\cell\r\n";
        rtf += "\\row\r\n";
    }
    return rtf + "}\r\n";
}
