/*
 * Turns a device model's shown parameters into table rows and writes them as CSV or HTML text.
 * Head and Rows read the model; Csv and Html work only on the results, so the model is not needed
 * once these are built. Nothing is stored between calls, and the date comes from the caller as
 * finished text.
 */
#include "ClsMemoryMap.h"

#include <cstdio>

#include "ClsDeviceBase.h"
#include "ClsMBParamList.h"
#include "ClsToolFiles.h"

// The read code decides first; the write code counts only when r is 0. r 3 with address 16 gives
// 400016, still counted from 0, and ModbusText then shows 400017. Read code 1 falls to the default
// and returns the plain address.
int TMemoryMap::GetReferenceNumber(int r, int w, int a) {
    switch (r) {
    case 0:
        return w == 0 ? 0 : w == 2 ? 400000 + a : a;
    case 2:
        return 100000 + a;
    case 3:
        return 400000 + a;
    case 4:
        return 300000 + a;
    default:
        return a;
    }
}

std::string TMemoryMap::AccessText(const TMBParamList& p) {
    std::string text = p.R != 0 && p.W != 0 ? "R/W" : p.R != 0 ? "R" : p.W != 0 ? "W" : "";
    // Added whatever the access is: a readable and writable bit 3 reads "R/W(bit 3)".
    if (p.ParamType == dtBit)
        text += "(bit " + std::to_string(p.BitNo) + ")";
    return text;
}

std::string TMemoryMap::ModbusText(int reference) {
    char text[16];
    // Pads with zeros, so coil 0 becomes 000001.
    std::snprintf(text, sizeof text, "%6.6d", reference + 1);
    return text;
}

std::string TMemoryMap::AddressText(int address) {
    char text[16];
    // 0x1A becomes 0001A. Five digits are the minimum; a larger value prints in full and still
    // fits the buffer.
    std::snprintf(text, sizeof text, "%5.5X", static_cast<unsigned>(address));
    return text;
}

TMemoryMapHead TMemoryMap::Head(const TDeviceBase& model) {
    TMemoryMapHead head;
    // Without device information vendor and product stay empty, while the icon is still taken from
    // the model.
    if (model.DevInfo) {
        head.Vendor = model.DevInfo->Vendor;
        head.Product = model.DevInfo->ProductName;
    }
    head.Icon = model.Icon;
    return head;
}

std::vector<TMemoryMapRow> TMemoryMap::Rows(const TDeviceBase& model) {
    std::vector<TMemoryMapRow> rows;
    const TParamUIList& list = model.ShownList;
    for (int i = 0; i < list.Params.count; ++i) {
        const TMBParamList& p = *list.Params[i];
        // Params and UI are parallel lists: the same index describes the same parameter.
        const TParamUI& ui = list.UI[i];
        TMemoryMapRow row;
        row.Number = i + 1;
        row.Address = ui.Address;
        row.Reference = GetReferenceNumber(p.R, p.W, row.Address);
        row.Access = AccessText(p);
        row.Size = p.Size;
        // The block name tells apart the repeats of one parameter in a list group. An empty one is
        // left out, which also avoids a leading blank.
        row.Parameter = ui.OwnerIndex >= 0 && !ui.BlockName.empty() ? ui.BlockName + " " + p.Name : p.Name;
        // Hidden parameters still get a row and a number, so numbers agree between CSV and HTML.
        row.Visible = p.Visible != 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string TMemoryMap::CsvField(const std::string& text) {
    return NodeHub::CsvField(text);
}

// Only free text and the access go through CsvField; the other columns are digits or hexadecimal
// and can hold no comma or quote. Head and table are set apart by empty lines.
std::string TMemoryMap::Csv(const TMemoryMapHead& head, const std::vector<TMemoryMapRow>& rows,
                            const std::string& date) {
    const std::string end = "\r\n";
    std::string csv = std::string(Title) + end + end;
    csv += "Date," + CsvField(date) + end;
    csv += "Company," + CsvField(head.Vendor) + end;
    csv += "Device Name," + CsvField(head.Product) + end + end;
    csv += "No,ModBus,Address,R/W,Size,Parameter" + end + end;
    for (const TMemoryMapRow& r : rows) {
        char address[16];
        // The 0x prefix is added only in the CSV; the HTML column uses AddressText without it.
        std::snprintf(address, sizeof address, "0x%5.5X", static_cast<unsigned>(r.Address));
        csv += std::to_string(r.Number) + "," + ModbusText(r.Reference) + "," + address + "," +
               CsvField(r.Access) + "," + std::to_string(r.Size) + "," + CsvField(r.Parameter) + end;
    }
    return csv;
}

std::string TMemoryMap::Html(const TMemoryMapHead& head, const std::vector<TMemoryMapRow>& rows,
                             const std::string& date) {
    std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       std::string(Title) + "</title>\n</head>\n<body>\n<h1>" + Title + "</h1>\n";
    html += "<p>Company : " + NodeHub::HtmlEscaped(head.Vendor) +
            "<br>\nDevice Name : " + NodeHub::HtmlEscaped(head.Product) +
            "<br>\nDate : " + NodeHub::HtmlEscaped(date) + "</p>\n";
    html +=
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n"
        "<tr><th>No</th><th>ModBus</th><th>Address</th><th>R/W</th><th>Size</th><th>Parameter</th></tr>\n";
    for (const TMemoryMapRow& r : rows) {
        // Skipped rows leave gaps: with row 2 hidden the table shows 1 and 3. The total below
        // counts all rows passed in.
        if (!r.Visible)
            continue;
        html += "<tr><td>" + std::to_string(r.Number) + "</td><td>" + ModbusText(r.Reference) + "</td><td>" +
                AddressText(r.Address) + "</td><td>" + NodeHub::HtmlEscaped(r.Access) + "</td><td>" +
                std::to_string(r.Size) + "</td><td>" + NodeHub::HtmlEscaped(r.Parameter) + "</td></tr>\n";
    }
    html += "</table>\n<p>Total Num : " + std::to_string(rows.size()) + "</p>\n</body>\n</html>\n";
    return html;
}
