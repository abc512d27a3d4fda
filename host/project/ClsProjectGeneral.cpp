/*
 * Translates between the General element and the two records TProjectInfo and TProjectGeneral.
 * Write appends the children in file order and hands the Schedule element to the link, while Read
 * looks children up by name, so their order does not matter when loading. Numbers and texts fall
 * back to defaults instead of failing. The binary dock layout travels as Base64 text and is tied
 * to Layout being 2 in both directions.
 */
#include "ClsProjectGeneral.h"

#include <limits>

#include "ClsBase64.h"
#include "ClsScheduleLink.h"
#include "QVNumText.h"
#include "QVXmlText.h"

namespace {
void AppendInt(pugi::xml_node parent, const char* name, int32_t value) {
    AddText(parent, name, std::to_string(value));
}
std::string TextOf(pugi::xml_node parent, const char* name) {
    return parent.child(name).text().get();
}
int32_t IntOf(pugi::xml_node parent, const char* name) {
    return TextToIntDef(TextOf(parent, name), 0);
}

// Decodes a whole Base64 text; false for an empty or undecodable one.
bool Decode(std::string_view text, QByteArray& bytes) {
    // The Base64 functions take a plain pointer, and a string_view need not end in a zero, hence
    // the copy.
    const std::string zeroEnded(text);
    const int pad = Base64PadCount(zeroEnded.c_str());
    // The length must be known to fit an int before the cast below.
    if (zeroEnded.size() > static_cast<size_t>(std::numeric_limits<int>::max()) || pad < 0)
        return false;
    const int size = Base64DecodeGetRequiredLength(static_cast<int>(zeroEnded.size()), pad);
    if (size <= 0)
        return false;
    // Decoding into a local array leaves the caller's bytes untouched when the text turns out to
    // be bad.
    QByteArray out(size, '\0');
    if (!Base64Decode(zeroEnded.c_str(), out.data(), size))
        return false;
    bytes = out;
    return true;
}

std::string Encode(const QByteArray& bytes) {
    const int size = Base64EncodeGetRequiredLength(static_cast<int>(bytes.size()));
    if (size <= 0)
        return {};
    std::string text(static_cast<size_t>(size), '\0');
    if (!Base64Encode(bytes.constData(), static_cast<int>(bytes.size()), text.data(), size))
        return {};
    // The buffer was filled with zeros, so cutting at the first one keeps the unused tail out of
    // the XML text.
    text.resize(text.find('\0'));
    return text;
}
} // namespace

std::string TGeneralCodec::NameRuleText(const TTList<int>& rule) {
    std::string text;
    for (int code : rule)
        text += std::to_string(code) + ",";
    return text;
}

void TGeneralCodec::ReadNameRule(std::string_view text, TTList<int>& rule) {
    rule.Clear();
    // Each round takes the piece before the first comma and cuts it off. "6,x,1" gives 6 and -1;
    // the 1 has no comma after it and is dropped.
    for (size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',')) {
        rule.Add(TextToIntDef(text.substr(0, comma), -1));
        text.remove_prefix(comma + 1);
    }
}

int32_t TGeneralCodec::LeadingNumber(std::string_view text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Checked after every digit, so the 64-bit value cannot overflow however long the text is.
        // "30 days" gives 30, while "2147483648" gives 0.
        if (value > std::numeric_limits<int32_t>::max())
            return 0; // not a period anyone means
    }
    return static_cast<int32_t>(value);
}

void TGeneralCodec::Write(pugi::xml_node general, const TProjectInfo& info, const TProjectGeneral& values,
                          TScheduleLink& schedule) {
    AddText(general, "Name", info.Name);
    AddText(general, "Company", info.Company);
    AddText(general, "Worker", info.Worker);
    AddText(general, "Description", info.Description);
    AddText(general, "DataFolder", info.DataFolder);
    AppendInt(general, "DeskLayout", values.DeskLayout);
    AddText(general, "NameRule", NameRuleText(info.NameRule));
    AppendInt(general, "FileType", info.FileType);
    AppendInt(general, "RunMode", info.RunMode);
    if (values.OwnCsvRule) {
        pugi::xml_node rule = general.append_child("CSVTimeRule");
        rule.append_attribute("DateRule") = values.CsvRule.DateRule;
        rule.append_attribute("TimeRule") = values.CsvRule.TimeRule;
        rule.append_attribute("DateUserRule") = values.CsvRule.DateUserRule.c_str();
        rule.append_attribute("TimeUserRule") = values.CsvRule.TimeUserRule.c_str();
    }
    // The element is created even when the schedule has nothing to put in it.
    schedule.SaveToXML(general.append_child("Schedule"));
    AppendInt(general, "Layout", info.Layout);
    if (info.Layout == 2)
        AddText(general, "LayoutData", Encode(values.LayoutData));
    AppendInt(general, "RunStopDay", info.RunStopDay);
}

void TGeneralCodec::Read(pugi::xml_node general, TProjectInfo& info, TProjectGeneral& values) {
    info.Name = TextOf(general, "Name");
    info.Company = TextOf(general, "Company");
    info.Worker = TextOf(general, "Worker");
    info.Description = TextOf(general, "Description");
    info.DataFolder = TextOf(general, "DataFolder");
    values.DeskLayout = IntOf(general, "DeskLayout");
    ReadNameRule(TextOf(general, "NameRule"), info.NameRule);
    info.FileType = IntOf(general, "FileType");
    info.RunMode = IntOf(general, "RunMode");
    info.Layout = IntOf(general, "Layout");
    // For another Layout, or when decoding fails, LayoutData keeps its former content, so check
    // HasLayoutData before using it.
    values.HasLayoutData = info.Layout == 2 && Decode(TextOf(general, "LayoutData"), values.LayoutData);
    info.RunStopDay = IntOf(general, "RunStopDay");
    const pugi::xml_node rule = general.child("CSVTimeRule");
    // The element's presence is the flag; without it CsvRule is not touched.
    values.OwnCsvRule = bool(rule);
    if (rule) {
        values.CsvRule.DateRule = TextToIntDef(rule.attribute("DateRule").value(), 0);
        // The fallback here is 4, unlike the 0 used for the other numbers.
        values.CsvRule.TimeRule = TextToIntDef(rule.attribute("TimeRule").value(), 4);
        values.CsvRule.DateUserRule = rule.attribute("DateUserRule").value();
        values.CsvRule.TimeUserRule = rule.attribute("TimeUserRule").value();
    }
}
