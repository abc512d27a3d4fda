/*
 * Produces the text and look of a list cell for a data node. ChannelCell answers column 0 itself
 * and passes the other columns to HostCell, LpxCell or H4lsCell by the node's type; these switch
 * on a common column numbering and return an empty text where they have nothing to show. HostCell
 * and H4lsCell also turn an EDataFile thrown while records are read into an empty cell. PaintOf
 * decides the look separately, from node kind and type.
 */
#include "ClsChannelCells.h"

#include <cmath>
#include <cstdio>

#include "ClsFileNames.h"
#include "ClsLensRoutines.h"
#include "ClsLogTime.h"
#include "ClsRecorderTexts.h"

namespace lens {

// Data type 12 makes kinds 0 and 1 digital; kinds 2 and 3 are so whatever the type.
std::string IOKindText(int32_t kind, int32_t dataType) {
    switch (kind) {
    case 0:
        return dataType == 12 ? "DI" : "AI";
    case 1:
        return dataType == 12 ? "DO" : "AO";
    case 2:
        return "DI";
    case 3:
        return "DO";
    case 4:
        return "String";
    default:
        return {};
    }
}

std::string DataTypeText(int32_t dataType) {
    static const char* const names[] = {"List",  "Int8",   "UInt8", "Int16",  "UInt16",
                                        "Int32", "UInt32", "Float", "String", "Bool"};
    // The bound 10 is the length of names; change both together.
    return dataType >= 0 && dataType < 10 ? names[dataType] : "";
}

std::string SpanText(double first, double last) {
    const double days = std::fabs(last - first);
    // The limit comes before the cast: 1e9 days are 8.64e13 seconds, well within int64_t, while
    // NaN or infinity has no integer value.
    if (!std::isfinite(days) || days > 1e9)
        return {};
    const auto seconds = int64_t(std::floor(days * 86400.0 + 0.0005)); // whole seconds, ms rounding kept out
    char text[48];
    // 1.5 days are 129600 seconds and give "01 12:00:00"; days are not wrapped and may take more
    // than two digits.
    std::snprintf(text, sizeof text, "%02lld %02lld:%02lld:%02lld", (long long)(seconds / 86400),
                  (long long)(seconds / 3600 % 24), (long long)(seconds / 60 % 60),
                  (long long)(seconds % 60));
    return text;
}

namespace {

std::string TimeText(double dateTime) {
    if (!std::isfinite(dateTime))
        return {};
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), dateTime).toStdString();
}

// Prints five bytes in their stored order, so p must point at five readable ones.
std::string H4lsTime(const uint8_t* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d", p[0], p[1], p[2], p[3], p[4]);
    return text;
}

std::string HostCell(const TChData_Info& c, int column) {
    if (c.NodeKind != nkChannel)
        return column == 1 ? FileNameOf(c.Path) : std::string();
    // With no records held, Front and Back are not touched and columns 9 to 11 stay empty.
    const int64_t held = c.RecordsHeld();
    try {
        switch (column) {
        case 1:
            return FileNameOf(c.Path);
        case 2:
            return c.DeviceName();
        case 3:
            return std::to_string(c.Address());
        case 4:
            return c.Name();
        case 5:
            return c.TagName();
        case 6:
            return IOKindText(c.IOKind(), c.DataType());
        case 7:
            return DataTypeText(c.DataType());
        case 8:
            return c.Unit();
        case 9:
            return held ? TimeText(c.Records->Front().Time) : "";
        case 10:
            return held ? TimeText(c.Records->Back().Time) : "";
        case 11:
            return held ? SpanText(c.Records->Front().Time, c.Records->Back().Time) : "";
        case 12:
            return c.Description();
        default:
            return {};
        }
    } catch (const EDataFile&) {
        return {}; // a file that shrank shows nothing of its records
    }
}

template <typename TData>
std::string LpxCell(const TLpxDataList<TData>& n, const TLpxModel& model, int column) {
    if (!n.Header)
        return {};
    if (n.NodeKind != nkChannel) {
        if (column == 1)
            return FileNameOf(n.Path);
        if (column == 2) {
            // ModelText and Channel belong to TLpxDataFile, so a temporary one gets a copy of the
            // header and nothing else; whatever is asked of it must come from the header alone.
            TLpxDataFile<TData> view;
            view.Header = *n.Header;
            return view.ModelText();
        }
        return {};
    }
    TLpxDataFile<TData> view;
    view.Header = *n.Header;
    const TLpxChannel c = view.Channel(n.Channel);
    (void)model;
    switch (column) {
    case 5:
        return c.TagName;
    case 6:
        return RecorderInputName(c.InputType, TRecorderTextVariant::ChannelList);
    case 8:
        return RecorderUnitText(c.Unit, TRecorderTextVariant::ChannelList);
    default:
        return {};
    }
}

} // namespace

std::string H4lsUnitText(const TH4LS_FileList& f) {
    // The second item is needed below. An EDataFile from reading it is caught by H4lsCell but not
    // here, so another caller has to expect it.
    if (!f.Items || f.Items->Count() < 2)
        return {};
    static const char* const units[] = {"'C", "'F", "%", EightBlanks};
    // Byte 0 packs two fields: bits 0 and 1 pick the kind in H4lsCell, bits 2 and 3 the unit here.
    // 0x05 gives "RTD" and "'F". The mask keeps the index within the four entries.
    return units[(f.Items->At(1).Bytes[0] >> 2) & 3];
}

template <typename TData> TLpxChannel LpxChannelOf(const TLpxDataList<TData>& n) {
    if (!n.Header)
        return {};
    TLpxDataFile<TData> view;
    view.Header = *n.Header;
    return view.Channel(n.Channel);
}
// The template's body stands in this source, so other sources can link only to the types
// instantiated here; a further data type needs its own line.
template TLpxChannel LpxChannelOf(const TLpxDataList<TLPX160Data>&);
template TLpxChannel LpxChannelOf(const TLpxDataList<TLPX1600Data>&);

namespace {

std::string H4lsCell(const TH4LS_FileList& f, int column) {
    const int64_t items = f.Items ? f.Items->Count() : 0;
    try {
        switch (column) {
        case 1:
            return FileNameOf(f.Path);
        case 2:
            return "H4LS";
        case 3:
            return std::to_string(f.Address());
        case 7: {
            if (items < 2)
                return {};
            static const char* const kinds[] = {"TC", "RTD", "V", "mA"};
            return kinds[f.Items->At(1).Bytes[0] & 3];
        }
        case 8:
            return H4lsUnitText(f);
        case 9:
            // The times stand in the header, yet are shown only when there is at least one item.
            return items ? H4lsTime(f.Header.data() + h4d::StartOffset) : "";
        case 10:
            return items ? H4lsTime(f.Header.data() + h4d::EndOffset) : "";
        default:
            return {};
        }
    } catch (const EDataFile&) {
        return {};
    }
}

} // namespace

std::string ChannelCell(const TDAQData_Info& node, int column, int number) {
    // Answered before the Object test, so a row without an object still has its number.
    if (column == 0)
        return std::to_string(number);
    if (!node.Object)
        return {};
    // Type decides which accessor is dereferenced, so Type and Object must agree.
    switch (node.Type) {
    case stHostData:
        return HostCell(*node.HostChannel(), column);
    case stLPX160:
        return LpxCell(*node.LPX160(), LPX160Model, column);
    case stLPX1600:
        return LpxCell(*node.LPX1600(), LPX1600Model, column);
    case stH4LS:
        return H4lsCell(*node.H4LS(), column);
    default:
        return {};
    }
}

TNodePaint PaintOf(const TDAQData_Info& node, bool topLevel, int column) {
    TNodePaint paint;
    paint.Bold = topLevel;
    const bool fileNode = node.NodeKind() == nkFile;
    // Red applies to host file nodes in the first two columns; the fill ignores the column and
    // covers host and LPX file nodes. An H4LS node gets neither.
    paint.RedText = node.Type == stHostData && fileNode && (column == 0 || column == 1);
    paint.Filled = fileNode && (node.Type == stHostData || node.Type == stLPX160 || node.Type == stLPX1600);
    return paint;
}

} // namespace lens
