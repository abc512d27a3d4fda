/*
 * Converts a unit's tags to and from tag-type XML. On the way out, Save calls Text, which turns
 * records into entries with TTagTypeEntry::Of and builds the document from them. On the way in,
 * Load passes the file's bytes to Parse, which fills FEntries, and a caller puts an entry into a
 * record with ApplyTo. Plain number fields are read leniently, with 0 for bad text, while a list
 * item's value must be a number or the whole load fails. FPLC decides in both directions whether
 * Device and Address take part.
 */
#include "ClsTagTypeFile.h"

#include <QDate>
#include <cctype>
#include <charconv>
#include <pugixml.hpp>
#include <sstream>

#include "ClsTagTypeManager.h"
#include "QVTextFile.h"
#include "QVXmlText.h"

namespace {

// Written as the root's default namespace. Parse does not check it, nor the root's name, because
// pugixml matches elements by their literal names.
constexpr const char* SchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A decimal integer, or nothing.
std::optional<int32_t> Decimal(std::string_view text) {
    text = Trimmed(text);
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to use up the whole text and fit 32 bits: "12" gives 12, while "12a", "0x10"
    // and "3000000000" give nothing.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int32_t DecimalOr0(const char* text) {
    return Decimal(text).value_or(0);
}

void AddNumber(pugi::xml_node parent, const char* name, int32_t value) {
    AddText(parent, name, std::to_string(value));
}

} // namespace

int32_t TagTypeNumber(const std::string& text) {
    return DecimalOr0(text.c_str());
}

TTagTypeEntry TTagTypeEntry::Of(const TPLCTagData& record) {
    TTagTypeEntry entry;
    entry.Station = record.Station;
    entry.Device = record.Device;
    entry.Address = record.Address;
    // A record without a tag still yields an entry, with its station, device and address and
    // defaults for the rest.
    if (const TIOList* tag = record.Tag) {
        entry.Source = tag->SourceName;
        entry.TagName = tag->TagName;
        entry.Access = tag->Access;
        entry.ParamType = tag->ParamType;
        entry.ByteOrder = tag->ByteOrder;
        entry.Unit = tag->Unit;
        entry.Decimals = tag->Decimals;
        entry.Description = tag->Description;
        // The values are copied, so later changes to the tag's list do not reach the entry.
        // HasList is set even when the list is empty.
        if (tag->ValueList) {
            entry.HasList = true;
            for (const TListTypeValue& value : *tag->ValueList)
                entry.List.push_back(value);
        }
    }
    return entry;
}

void TTagTypeEntry::ApplyTo(TPLCTagData& record, const TOwnValueList& ownList) const {
    record.Station = Station;
    record.Device = Device;
    record.Address = Address;
    TIOList* tag = record.Tag;
    // The address fields are already stored at this point; without a tag there is nowhere to put
    // the others.
    if (!tag)
        return;
    tag->SourceName = Source;
    tag->TagName = TagName;
    tag->Access = static_cast<TSourceRWType>(Access);
    tag->ParamType = static_cast<TParamType>(ParamType);
    tag->ByteOrder = ByteOrder;
    tag->Unit = Unit;
    tag->Decimals = Decimals;
    tag->Description = Description;
    // Only the pointer is cleared and the list is not freed, because it may be shared with other
    // tags.
    if (!HasList || List.empty()) {
        tag->ValueList = nullptr;
        return;
    }
    // ownList supplies a list this tag may change, so filling it cannot alter one shared with
    // others. If there is no function or it returns null, the tag keeps the value list it had.
    TTList<TListTypeValue>* list = ownList ? ownList(*tag) : nullptr;
    if (!list)
        return;
    // The tag's own list may still hold earlier values, so it is emptied before it is filled.
    list->Clear();
    for (const TListTypeValue& value : List)
        list->Add(TListTypeValue{nullptr, value.Name, value.Value});
}

bool TTagTypeEntry::operator==(const TTagTypeEntry& other) const {
    // Checking the sizes first keeps the index below inside both lists. The order of the items
    // counts, and their first member, which ApplyTo stores as null, is not compared.
    if (List.size() != other.List.size())
        return false;
    for (std::size_t i = 0; i < List.size(); ++i)
        if (List[i].Name != other.List[i].Name || List[i].Value != other.List[i].Value)
            return false;
    return Source == other.Source && TagName == other.TagName && Station == other.Station &&
           Device == other.Device && Address == other.Address && Access == other.Access &&
           ParamType == other.ParamType && ByteOrder == other.ByteOrder && Unit == other.Unit &&
           Decimals == other.Decimals && Description == other.Description && HasList == other.HasList;
}

bool TTagTypeFile::Load(const std::string& path) {
    // Cleared here as well as in Parse, since a file that cannot be read never gets that far and
    // must not leave the previous file's entries.
    FEntries.clear();
    std::string bytes;
    if (!ReadWholeFile(path, bytes, &FError))
        return false;
    return Parse(bytes.data(), bytes.size());
}

bool TTagTypeFile::Parse(const void* data, std::size_t size) {
    FEntries.clear();
    FError.clear();
    pugi::xml_document doc;
    // pugixml works on its own copy of the buffer and detects the encoding itself, so files that
    // are not UTF-8 can be read too.
    const pugi::xml_parse_result parsed = doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        FError = std::string("not a well-formed tag file: ") + parsed.description() + " at offset " +
                 std::to_string(parsed.offset);
        return false;
    }
    // Entries are gathered in a local list and moved to FEntries at the end, so the early return
    // for a bad list item leaves FEntries empty.
    std::vector<TTagTypeEntry> entries;
    // If Params is missing, pugixml gives a null node without children; the load then succeeds
    // with no entries.
    const pugi::xml_node params = doc.document_element().child("Params");
    for (pugi::xml_node io : params.children()) {
        if (io.type() != pugi::node_element)
            continue;
        TTagTypeEntry entry;
        entry.Source = io.child_value("Source");
        entry.TagName = io.child_value("TagName");
        entry.Station = DecimalOr0(io.child_value("Station"));
        // In the manual form Device stays empty and Address 0, even if the file has these
        // elements.
        if (FPLC) {
            entry.Device = io.child_value("Device");
            entry.Address = DecimalOr0(io.child_value("Address"));
        }
        entry.Access = DecimalOr0(io.child_value("RWType"));
        entry.ParamType = DecimalOr0(io.child_value("VarType"));
        entry.ByteOrder = DecimalOr0(io.child_value("ByteOrder"));
        entry.Unit = io.child_value("Unit");
        entry.Decimals = DecimalOr0(io.child_value("DecimalPoint"));
        entry.Description = io.child_value("Description");
        for (pugi::xml_node item : io.child("List").children()) {
            if (item.type() != pugi::node_element)
                continue;
            const pugi::xml_attribute name = item.attribute("Name");
            const std::optional<int32_t> value = Decimal(item.attribute("Value").value());
            // The tag number in the message counts from 1: with two entries already stored, the
            // message names tag 3.
            if (!name || !value) {
                FError = "tag " + std::to_string(entries.size() + 1) + " (" + entry.TagName +
                         "): a list item without a name or a whole-number value";
                return false;
            }
            entry.List.push_back(TListTypeValue{nullptr, name.value(), *value});
        }
        // An empty List element therefore reads like a missing one, and ApplyTo leaves such a tag
        // without a value list.
        entry.HasList = !entry.List.empty();
        entries.push_back(std::move(entry));
    }
    FEntries = std::move(entries);
    return true;
}

std::string TTagTypeFile::Text(const TTList<TPLCTagData*>& records, const std::string& createDate) const {
    std::vector<TTagTypeEntry> entries;
    // Null records are skipped, so the file can hold fewer tags than the list has places.
    for (const TPLCTagData* record : records)
        if (record)
            entries.push_back(TTagTypeEntry::Of(*record));
    return Text(entries, createDate);
}

std::string TTagTypeFile::Text(const std::vector<TTagTypeEntry>& entries, const std::string& createDate) const {
    pugi::xml_document doc;
    // The declaration is added by hand so that it names the encoding; pugixml then writes no
    // second one.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("ParamSet");
    root.append_attribute("xmlns") = SchemaInstance;
    pugi::xml_node params = root.append_child("Params");
    params.append_attribute("CreateDate") = createDate.c_str();
    for (const TTagTypeEntry& entry : entries) {
        pugi::xml_node io = params.append_child("IOList");
        AddText(io, "Source", entry.Source);
        AddText(io, "TagName", entry.TagName);
        AddNumber(io, "Station", entry.Station);
        if (FPLC) {
            AddText(io, "Device", entry.Device);
            AddNumber(io, "Address", entry.Address);
        }
        AddNumber(io, "RWType", entry.Access);
        AddNumber(io, "VarType", entry.ParamType);
        AddNumber(io, "ByteOrder", entry.ByteOrder);
        AddText(io, "Unit", entry.Unit);
        AddNumber(io, "DecimalPoint", entry.Decimals);
        AddText(io, "Description", entry.Description);
        // The element depends on HasList and not on the number of values, so an entry with an
        // empty list still writes an empty List.
        if (entry.HasList) {
            pugi::xml_node list = io.append_child("List");
            for (const TListTypeValue& value : entry.List) {
                pugi::xml_node item = list.append_child("Item");
                item.append_attribute("Name") = value.Name.c_str();
                item.append_attribute("Value") = std::to_string(value.Value).c_str();
            }
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

bool TTagTypeFile::Save(const std::string& path, const TTList<TPLCTagData*>& records,
                        const std::string& createDate) {
    FError.clear();
    // The text is complete in memory before the file is touched. FError was cleared just before,
    // so an old message does not outlast a successful save.
    return SaveFileAtomic(path, Text(records, createDate), &FError);
}

std::string TTagTypeFile::Today() {
    // In Qt's format "MM" is the month and "mm" would be minutes, so the capitals matter.
    return QDate::currentDate().toString("yyyy.MM.dd").toStdString();
}
