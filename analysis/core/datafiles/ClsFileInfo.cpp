/*
 * Builds the text lines shown for an opened source from its header values. Each function returns a
 * list of "label : value" lines in a fixed order. Host, H4LS and CSV sources give flat lists,
 * while a recorder file gives a tree: general lines, then "Channel Information" with a child per
 * channel in use and that channel's settings below it. Numbers and dates go through the two Locale
 * functions or the small helpers here, so the builders only join text. Nothing is cached or
 * changed in the source.
 */
#include "ClsFileInfo.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ClsFieldText.h"
#include "ClsLensRoutines.h"
#include "ClsLogTime.h"
#include "ClsRecorderTexts.h"
#include "ClsViewText.h"

namespace lens {

std::string LocaleGeneralText(double value) {
    std::string text = GeneralText(value);
    const QString point = QLocale().decimalPoint();
    // Only the first dot is exchanged, so "2.5" becomes "2,5" under a comma locale and a text
    // without a dot stays as it is.
    if (point != QStringLiteral("."))
        if (const size_t dot = text.find('.'); dot != std::string::npos)
            text.replace(dot, 1, point.toStdString());
    return text;
}

std::string LocaleDateTimeText(double dateTime) {
    const QDateTime moment = DateTimeToQt(dateTime);
    // The comparison includes milliseconds: half a second past midnight still shows its time, as
    // 00:00:00.
    if (moment.time() == QTime(0, 0))
        return moment.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

namespace {

// "Records : 1649", or the fewest and the most when the channels hold different counts.
std::string RecordsLine(const TChData_List& source) {
    // -1 means that no channel has been seen yet. A null channel or one without a record list
    // counts as 0, so channels of 5, 0 and 3 records give "Records : 0 ~ 5".
    int64_t fewest = -1, most = -1;
    for (const auto& channel : source.Channels) {
        const int64_t count = channel && channel->Records ? channel->Records->Count() : 0;
        fewest = fewest < 0 ? count : std::min(fewest, count);
        most = std::max(most, count);
    }
    if (most < 0)
        return "Records : 0";
    if (fewest == most)
        return "Records : " + std::to_string(most);
    return "Records : " + std::to_string(fewest) + " ~ " + std::to_string(most);
}

} // namespace

std::vector<TInfoLine> QdfInfoLines(const TChData_List& source) {
    return {{"Data Type : Quorvista Data File(QDF)", {}},
            {"File Version : " + LocaleGeneralText(source.Version()), {}},
            {"Log Time : " + LocaleDateTimeText(source.LogTime()), {}},
            {"Title : " + TrimText(source.Title()), {}},
            {"Company : " + TrimText(source.Company()), {}},
            {"Worker : " + TrimText(source.Worker()), {}},
            {"Description : " + TrimText(source.Description()), {}},
            {RecordsLine(source), {}}};
}

std::vector<TInfoLine> CsvInfoLines() {
    return {{"CSV: listed only, not analysed", {}}};
}

namespace {

std::string StartText(uint32_t seconds) {
    TDecodedTime t;
    DecodeSeconds2000(seconds, t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return text;
}

// The blank belongs to the suffix, so a code from RecorderUnits up, which has no text, leaves no
// trailing blank after the number.
std::string UnitSuffix(int unit) {
    return unit < RecorderUnits ? " " + RecorderUnitText(unit, TRecorderTextVariant::FileList)
                                : std::string();
}

} // namespace

template <typename TData> std::vector<TInfoLine> LpxInfoLines(const TLpxDataFile<TData>& source) {
    const TLpxModel& model = source.Model();
    std::vector<TInfoLine> lines;
    std::string type = "Data Type : ";
    type.append(model.Name).append(" Record Data");
    lines.push_back({type, {}});
    lines.push_back({"Start Time : " + StartText(source.StartTime()), {}});
    lines.push_back({"Description : " + source.ModelText(), {}});
    if (model.Type == stLPX160)
        lines.push_back({"Data Version : " + std::to_string(source.DataVersion()), {}});
    lines.push_back({"Log Interval : " + std::to_string(source.LogInterval()) + " sec", {}});
    TInfoLine channels{"Channel Information", {}};
    for (int i = 0; i < model.Channels; ++i) {
        const TLpxChannel c = source.Channel(i);
        if (!c.InUse)
            continue;
        // Numbers are positions in the recorder, counted from 1, not a running count: with only
        // indexes 0 and 2 in use the lines read 1 and 3.
        TInfoLine line{"Channel : " + std::to_string(i + 1), {}};
        line.Children.push_back({"Tag Name : " + c.TagName, {}});
        line.Children.push_back(
            {"Input Type : " + RecorderInputName(c.InputType, TRecorderTextVariant::FileList), {}});
        const std::string unit = UnitSuffix(c.Unit);
        if (c.InputType < 20) {
            line.Children.push_back({"Low Range : " + FixedText(c.LowRange, c.Decimals) + unit, {}});
            line.Children.push_back({"High Range : " + FixedText(c.HighRange, c.Decimals) + unit, {}});
        } else {
            // The scale limits are held as numbers without their decimal point: a LowScale of 1234
            // with Decimals 2 is 1234 / 100 and shows as 12.34. The ranges above are shown
            // undivided.
            const double scale = std::pow(10.0, c.Decimals);
            line.Children.push_back({"Low Scale : " + FixedText(c.LowScale / scale, c.Decimals) + unit, {}});
            line.Children.push_back(
                {"High Scale : " + FixedText(c.HighScale / scale, c.Decimals) + unit, {}});
        }
        channels.Children.push_back(std::move(line));
    }
    // Added even when no channel is in use; the heading then has no children.
    lines.push_back(std::move(channels));
    return lines;
}

// The template's body is in this source file, so other files can link only to the models
// instantiated here; a further model needs its own line.
template std::vector<TInfoLine> LpxInfoLines(const TLPX160DataFile&);
template std::vector<TInfoLine> LpxInfoLines(const TLPX1600DataFile&);

std::vector<TInfoLine> H4lsInfoLines(const TH4LS_FileList& source) {
    return {{"Version : " + LocaleGeneralText(source.Version()), {}},
            {"Num : " + std::to_string(source.Num()), {}}};
}

} // namespace lens
